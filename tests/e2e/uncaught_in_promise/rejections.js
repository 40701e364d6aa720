// Promises that end rejected with no handler are printed as browsers print them; handled ones are not.
var b = vorn.bridge;
function call(feature, method, args) {
  return new Promise(function (resolve, reject) { b.exec(feature, method, args, resolve, reject); });
}

Promise.reject(new Error('rejected and never handled'));
Promise.reject(new Error('handled')).catch(function (e) { console.log('caught: ' + e.message); });

// An error thrown in an async function rejects the promise it returns.
(async function () {
  var fs = await call('File', 'requestFileSystem', [[2]]);
  console.log('file system: ' + fs.name);
  throw new Error('thrown in an async function');
})();

// A plug-in's failure record, awaited without try: the record is the reason, and carries no place.
(async function () {
  var fs = await call('File', 'requestFileSystem', [[2]]);
  await call('File', 'getFile', [[fs.root.fullPath, 'lost.txt', {}]]);
  console.log('not reached');
})();
