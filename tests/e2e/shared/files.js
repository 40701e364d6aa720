// Promises over the page bridge: every call settles with {ok, value} or {ok: false, error}.
function call(method, args) {
  return new Promise(function (resolve) {
    vorn.bridge.exec('File', method, args,
      function (value) { resolve({ ok: true, value: value }); },
      function (error) { resolve({ ok: false, error: error }); });
  });
}
function failure(result) {
  return result.ok ? 'unexpected success ' + JSON.stringify(result.value) : 'error ' + result.error.code + ' ' + result.error.message;
}
// An entry without the machine's own paths: its name, its kind and its page path.
function entryText(entry) {
  return entry.name + (entry.isDirectory ? ' (directory) ' : ' (file) ') + entry.remoteURL;
}
function show(label, result, describe) {
  console.log(label + ': ' + (result.ok ? (describe ? describe(result.value) : JSON.stringify(result.value)) : failure(result)));
}
