// The weex barcode component and module: an element scans the camera, one with bad filters fires
// "error", and the module reads image files of the package.
function log(text) { console.log(text); }
function later(ms) { return new Promise(function (resolve) { setTimeout(resolve, ms); }); }
async function until(test, ms) {
  for (var waited = 0; waited < (ms || 30000) && !test(); waited += 50)
    await later(50);
  return test();
}
var barcode = weex.requireModule("barcode");
function moduleScan(label, path, filters, flag) {
  return new Promise(function (resolve) {
    barcode.scan(path, function (r, keep) { log("module " + label + ": " + JSON.stringify(r) + " " + keep); resolve(); },
      filters, flag);
  });
}

var marks = [];
var scanner = weex.createElement("barcode", {
  styles: { left: 0, top: 0, width: 320, height: 320 },
  attributes: { filters: [0], background: "#202020" },
  events: {
    marked: function (e) {
      marks.push(e.detail.detail);
      var d = e.detail.detail;
      log("marked " + marks.length + ": " + d.message + " | " + d.code + " | " + d.charSet + " | " + d.file + " | " + d.type);
    },
    error: function (e) { log("scanner error: " + JSON.stringify(e.detail)); },
  },
});
weex.createElement("barcode", {
  styles: { left: 0, top: 330, width: 100, height: 100 },
  attributes: { filters: [99] },
  events: { error: function (e) { log("bad filters: " + JSON.stringify(e.detail)); } },
});

async function main() {
  await later(1500);
  log("marks before start: " + marks.length);
  log("start answers " + scanner.start({ conserve: true, filename: "_doc/", vibrate: false, sound: "none" }));
  log("first mark: " + (await until(function () { return marks.length >= 1; })));
  await later(1500);
  log("marks after one start: " + marks.length);
  log("setFlash answers " + scanner.setFlash(true));
  scanner.start({});
  log("cancel answers " + scanner.cancel());
  await later(1500);
  log("marks after cancel: " + marks.length);
  scanner.start({});
  log("second mark: " + (await until(function () { return marks.length >= 2; })));

  await moduleScan("ascii", "_www/qr_ascii.png", [0], false);
  await moduleScan("gb2312", "_www/qr_gb2312.png", [0], true);
  await moduleScan("number", 42);
  await moduleScan("missing", "_www/missing.png");
  await moduleScan("bad filters", "_www/qr_ascii.png", [99]);
  await moduleScan("blank", "_www/blank.png");
  // The camera's preview lives as long as the element: the page is done with it.
  log("remove answers " + scanner.remove());
  log("done");
}
main();
