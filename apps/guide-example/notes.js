// A small notes page: it keeps a few pairs in storage and a note in a file of the application's
// documents, and prints what each plug-in answers.
var bridge = vorn.bridge;
console.log('page library ready: ' + vorn.isReady);

// Synchronous calls answer at once, with the value itself.
bridge.execSync('Storage', 'clear', []);
console.log('stored: ' + bridge.execSync('Storage', 'setItem', ['greeting', 'hello']));
console.log('read back: ' + bridge.execSync('Storage', 'getItem', ['greeting']));
console.log('missing key: ' + bridge.execSync('Storage', 'getItem', ['nothing']));
console.log('pairs: ' + bridge.execSync('Storage', 'getLength', []));

// An asynchronous call answers later, on one of its two callbacks.
bridge.exec('Storage', 'getItemAsync', ['greeting'],
  function (answer) { console.log('async read: ' + JSON.stringify(answer)); },
  function (error) { console.log('async read failed: ' + error.code + ' ' + error.message); });
bridge.exec('Storage', 'getItemAsync', ['nothing'],
  function (answer) { console.log('async read: ' + JSON.stringify(answer)); },
  function (error) { console.log('async read failed: ' + error.code + ' ' + error.message); });

// Each exec as a promise: the success callback resolves it, the failure callback rejects it with
// the error record.
function call(feature, method, args) {
  return new Promise(function (resolve, reject) {
    bridge.exec(feature, method, args, resolve, reject);
  });
}

(async function () {
  var fs = await call('File', 'requestFileSystem', [[2]]);
  console.log('file system: ' + fs.name + ' at ' + fs.root.remoteURL);
  var file = await call('File', 'getFile', [[fs.root.fullPath, 'note.txt', { create: true }]]);
  console.log('file: ' + file.name + ' at ' + file.remoteURL);
  console.log('bytes written: ' + await call('File', 'write', [[file.fullPath, 'Milk, eggs, tea', 0]]));
  console.log('text: ' + await call('File', 'readAsText', [[file.fullPath]]));
  try {
    await call('File', 'getFile', [[fs.root.fullPath, 'lost.txt', {}]]);
  } catch (error) {
    console.log('lost.txt: error ' + error.code + ' ' + error.message);
  }

  // What exec does by hand: a callback id first, then the method's own arguments.
  var id = bridge.callbackId(function (entries) {
    console.log('documents: ' + entries.map(function (entry) { return entry.name; }).join(', '));
    console.log('done');
  }, null, false);
  bridge.send('File', 'readEntries', [id, [fs.root.fullPath]]);
})();
