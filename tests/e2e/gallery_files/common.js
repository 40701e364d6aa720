// What the gallery pages share: picks in the media picker, answered through the UI driver's taps on
// the grid's cells and bar, and each written file read back through the file plug-in.
var b = vorn.bridge;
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
// The grid's cells, in reading order: [x, y, width] in window points.
async function cells() {
  await perform('waitFor', { target: { class: 'JZQPAssetCell' }, timeout: 20 });
  await perform('pause', { seconds: 1 });
  var screen = await perform('describe', {});
  var found = [], re = /JZQPAssetCell \{([-0-9.]+), ([-0-9.]+), ([0-9.]+), ([0-9.]+)\}/g, m;
  while ((m = re.exec(screen)))
    found.push([Number(m[1]), Number(m[2]), Number(m[3])]);
  found.sort(function (a, b) { return a[1] - b[1] || a[0] - b[0]; });
  return found;
}
// Picks the cells at `indices` (in that order) with their select buttons, then Done.
async function pick(name, options, indices, fullImage) {
  var answer = new Promise(function (resolve) {
    b.exec('Gallery', 'pick', [options], function (r) { resolve(r); },
      function (e) { resolve({ error: e }); });
  });
  var grid = await cells();
  for (var i of indices) {
    var c = grid[i];
    await perform('tapAt', { target: { class: 'UIWindow' }, point: [c[0] + c[2] - 12, c[1] + 12] });
  }
  if (fullImage)
    await perform('tapAt', { target: { label: 'Full image' } });
  await perform('tapAt', { target: { label: 'Done(' + indices.length + ')' } });
  var result = await answer;
  if (result.error)
    return console.log(name + ': error ' + JSON.stringify(result.error));
  console.log(name + ': multiple ' + result.multiple + ', ' + result.files.length + ' files');
  for (var url of result.files) {
    var base = decodeURIComponent(url.replace(/^.*\//, ''));
    var system = b.execSync('File', 'convertLocalFileSystemURL', [url]);
    if (/\.mp4$/.test(base)) {
      var video = await file('getVideoInfo', [{ filePath: url }]);
      console.log(name + ': ' + base + ' ' + video.width + 'x' + video.height);
    } else {
      var info = await file('getImageInfo', [url]);
      console.log(name + ': ' + base + ' ' + info.width + 'x' + info.height + ' ' + info.type);
    }
    console.log(name + ' path: ' + base + ' ' + system);
  }
  // The picker is gone once the page has its answer.
  await perform('pause', { seconds: 1 });
  console.log(name + ' picker: ' +
    (String(await perform('describe', {})).indexOf('JZQPAssetCell') < 0 ? 'gone' : 'shown'));
}
