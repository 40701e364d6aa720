// What the gallery pages share: promises over the bridge, the picker's cells found on screen, and
// a line per result on the console.
var b = vorn.bridge;
function answerText(r) {
  if (r && r.files)
    return 'files ' + r.files.length + ' multiple ' + r.multiple;
  return JSON.stringify(r);
}
// A pick whose first answer the promise carries; every answer (a denied pick with the alert
// answers twice) is logged under `name`.
function pick(name, options, maxed) {
  return new Promise(function (resolve) {
    var done = false;
    var id = b.callbackId(function (r) {
      console.log(name + ': ' + answerText(r));
      if (!done) { done = true; resolve(r); }
    }, function (e) {
      console.log(name + ': error ' + e.code + ' ' + e.message);
      if (!done) { done = true; resolve(e); }
    }, true);
    var args = [id, options];
    if (maxed)
      args.push(maxed);
    b.send('Gallery', 'pick', args);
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
// The grid's cells in window points, in screen order, once the grid shows them.
async function cells() {
  await perform('waitFor', { target: { class: 'JZQPAssetCell' }, timeout: 20 });
  await perform('pause', { seconds: 0.5 });
  var text = await perform('describe', {});
  var found = [];
  var pattern = /JZQPAssetCell \{([-0-9.]+), ([-0-9.]+), ([0-9.]+), ([0-9.]+)\}/g;
  var m;
  while ((m = pattern.exec(text)))
    found.push({ x: Number(m[1]), y: Number(m[2]), w: Number(m[3]), h: Number(m[4]) });
  found.sort(function (a, c) { return a.y - c.y || a.x - c.x; });
  return found;
}
// The check button at a cell's top-right corner.
async function selectCell(index) {
  var c = (await cells())[index];
  if (!c)
    return console.log('no cell ' + index);
  await perform('tapAt', { point: [c.x + c.w - 14, c.y + 14] });
  await perform('pause', { seconds: 0.3 });
}
async function openCell(index) {
  var c = (await cells())[index];
  if (!c)
    return console.log('no cell ' + index);
  await perform('tapAt', { point: [c.x + c.w / 2 - 10, c.y + c.h / 2 + 10] });
}
// The grid's Done, whose title counts the items chosen ("Done(1)").
async function tapDone() {
  var text = await perform('describe', {});
  var m = /UIButton \{([-0-9.]+), ([-0-9.]+), ([0-9.]+), ([0-9.]+)\} label="Done/.exec(text);
  if (!m)
    return console.log('no Done button');
  await perform('tapAt', { point: [Number(m[1]) + Number(m[3]) / 2, Number(m[2]) + Number(m[4]) / 2] });
}
// The picker's way out, once it shows: the grid's close button, or the album list's Cancel (what
// the picker shows when it has no photos to offer, as with limited access to none).
async function pickerExit() {
  for (var i = 0; i < 40; i++) {
    var text = await perform('describe', {});
    if (text.indexOf('label="关闭"') >= 0)
      return { label: '关闭' };
    if (/UINavigationBar[^]*label="Cancel"/.test(text))
      return { class: 'UIButton', label: 'Cancel' };
    await perform('pause', { seconds: 0.5 });
  }
  return null;
}
async function closePicker() {
  var target = await pickerExit();
  if (!target)
    return console.log('no picker to close');
  await perform('tapAt', { target: target });
}
async function pickerShown() {
  return (await pickerExit()) !== null;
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
