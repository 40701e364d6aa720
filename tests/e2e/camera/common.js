// What the camera pages share: promises over the bridge, and a line per result on the console.
var b = vorn.bridge;
function camera(method, options) {
  return new Promise(function (resolve) {
    b.exec('Camera', method, [options], function (path) { resolve(path); },
      function (e) { resolve('error ' + e.code + ' ' + e.message); });
  });
}
function perform(action, args) {
  return new Promise(function (resolve) {
    b.exec('UIDriver', 'perform', [action, args], function (answer) { resolve(answer); },
      function (e) { resolve('failed ' + e.code + ': ' + e.message); });
  });
}
function file(method, args) {
  return new Promise(function (resolve) {
    b.exec('File', method, args, function (answer) { resolve(answer); },
      function (e) { resolve({ error: e.code }); });
  });
}
// The page path, then what the file plug-in reads of the picture.
async function imageLine(name, path) {
  if (path.indexOf('error') === 0)
    return console.log(name + ': ' + path);
  var info = await file('getImageInfo', [path]);
  var base = path.replace(/^.*\//, '');
  console.log(name + ': ' + path.replace(/[^\/]*$/, '') + base.replace(/_[0-9]+\./, '_N.') + ' ' +
    info.width + 'x' + info.height + ' ' + info.type);
}
async function videoLine(name, path) {
  if (path.indexOf('error') === 0)
    return console.log(name + ': ' + path);
  var info = await file('getVideoInfo', [{ filePath: path }]);
  var base = path.replace(/^.*\//, '');
  console.log(name + ': ' + path.replace(/[^\/]*$/, '') + base.replace(/_[0-9]+\./, '_N.') + ' ' +
    info.width + 'x' + info.height + ' ' + info.duration + 's');
  console.log(name + ' system path: ' + b.execSync('File', 'convertLocalFileSystemURL', [path]));
}
// Taps the crop bar's Done: the right-most button of the bar under the photo.
async function cropDone() {
  var bar = await perform('describe', { target: { class: 'KWClipToolbar' }, timeout: 20 });
  var frame = /KWClipToolbar \{[-0-9.]+, [-0-9.]+, ([0-9.]+), ([0-9.]+)\}/.exec(bar);
  if (!frame)
    return console.log('no crop bar: ' + bar);
  await perform('pause', { seconds: 1 });
  await perform('tapAt', { target: { class: 'KWClipToolbar' }, point: [Number(frame[1]) - 32, 22] });
}
