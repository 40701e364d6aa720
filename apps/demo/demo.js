// The demo application: one short run through what the system does, each step printing what it
// found. The run ends by itself once nothing is left to do; the window's picture (--snapshot) then
// shows this page with the drawing view over it. Every call form of the page library appears once:
// exec, execSync, send with a callback id of the page's own, a dialog's nested parameters and the
// window triple.
(function () {
  var bridge = vorn.bridge;
  function say(text) { console.log('demo: ' + text); }

  // exec as a promise: the failure callback rejects with the error record.
  function call(feature, method, args) {
    return new Promise(function (resolve, reject) { bridge.exec(feature, method, args, resolve, reject); });
  }
  // The zip methods read their callback id last, so they are sent with one made here.
  function zip(method, args) {
    return new Promise(function (resolve, reject) {
      bridge.send('Zip', method, args.concat([bridge.callbackId(resolve, reject)]));
    });
  }
  // Window calls carry [kind, method, A]; A is [window id, parameters].
  function ui(method, A) { bridge.send('UI', method, ['UI', method, A]); }
  function uiSync(method, A) { return bridge.execSync('UI', method, ['UI', method, A]); }
  function windowIds() { return uiSync('enumWindow', []).map(function (w) { return w.uuid; }).join(', '); }
  function perform(action, args) { return call('UIDriver', 'perform', [action, args]); }
  // Sent calls are handled in a later turn; a timer of 0 runs after the ones sent before it.
  function nextTurn() { return new Promise(function (resolve) { setTimeout(resolve, 0); }); }
  // File methods want system paths; this turns a page path into one.
  function systemPath(pagePath) { return bridge.execSync('File', 'convertLocalFileSystemURL', [pagePath]); }
  function ignoreFailure() { }

  // The second window's events reach the callback given to NWindow, for the events asked for.
  var heard = {};
  function when(event) { return new Promise(function (resolve) { heard[event] = resolve; }); }
  var windowEvents = bridge.callbackId(function (message) {
    if (heard[message.evt]) { heard[message.evt](message); }
  }, null, true);

  async function run() {
    say('the page "' + document.title + '" is painted from its own style');

    var nav = function (method) { return bridge.execSync('Navigator', method, []); };
    var insets = nav('getSafeAreaInsets');
    say('navigator: status bar ' + nav('getStatusbarHeight') + ' pt, notch ' + nav('hasNotchInScreen') +
      ', safe area top ' + insets.top + ' bottom ' + insets.bottom + ', orientation ' + nav('getOrientation') +
      ', interface ' + nav('getUiStyle'));

    bridge.execSync('Storage', 'setItem', ['greeting', 'hello from storage']);
    var stored = bridge.execSync('Storage', 'getItem', ['greeting']);
    say('storage read back "' + stored + '"');

    // A fresh folder of the documents for this run's files.
    var fs = await call('File', 'requestFileSystem', [[2]]);
    await call('File', 'removeRecursively', [[systemPath('_doc/demo')]]).catch(ignoreFailure);
    await call('File', 'removeRecursively', [[systemPath('_doc/demo-unzipped')]]).catch(ignoreFailure);
    await call('File', 'remove', [[systemPath('_doc/demo.zip')]]).catch(ignoreFailure);
    var note = await call('File', 'getFile', [[fs.root.fullPath, 'demo/note.txt', { create: true }]]);
    var written = await call('File', 'write', [[note.fullPath, 'Milk, eggs, tea', 0]]);
    var list = await call('File', 'getFile', [[fs.root.fullPath, 'demo/list.txt', { create: true }]]);
    await call('File', 'write', [[list.fullPath, 'one\ntwo\n', 0]]);
    var text = await call('File', 'readAsText', [[note.fullPath]]);
    say('file ' + note.remoteURL + ': wrote ' + written + ' bytes, read back "' + text + '"');

    // Zip takes page paths.
    await zip('compress', ['_doc/demo', '_doc/demo.zip']);
    await zip('decompress', ['_doc/demo.zip', '_doc/demo-unzipped']);
    var entries = await call('File', 'readEntries', [[systemPath('_doc/demo-unzipped')]]);
    var names = entries.map(function (e) { return e.name; }).sort();
    var unzipped = await call('File', 'readAsText', [[systemPath('_doc/demo-unzipped/note.txt')]]);
    say('zip: packed _doc/demo into _doc/demo.zip and unpacked ' + names.join(', ') +
      (unzipped === text ? ', the note unchanged' : ', the note changed'));

    var loaded = when('loaded');
    ui('NWindow', ['second', ['pages/second.html?window=second', { background: '#ffcc00' }, windowEvents,
      location.href, { from: 'demo' }]]);
    ui('addEventListener', ['second', ['loaded']]);
    ui('addEventListener', ['second', ['close']]);
    await loaded;
    await new Promise(function (resolve) {
      ui('show', ['second', ['none', 0, null, bridge.callbackId(resolve, null)]]);
    });
    say('windows on show: ' + windowIds() + '; on top: ' + uiSync('getTopWebview', []).uuid);
    var closed = when('close');
    ui('close', ['second', ['none', 0, {}]]);
    await closed;
    say('second window closed; windows now: ' + windowIds());

    // A dialog waits for a person; in a run without a screen the UI driver taps it.
    var answered = new Promise(function (resolve) {
      bridge.send('nativeUI', 'confirm', [null, ['Keep the note?', bridge.callbackId(resolve, null), 'Demo',
        ['Keep', 'Delete']]]);
    });
    var tapped = await perform('tapAlertAction', { title: 'Keep' });
    say('dialog: the UI driver tapped "' + tapped + '", the page heard button ' + await answered);

    // A native drawing view over the page; "px" are the page's points.
    var lines = [
      'storage: ' + stored,
      'file: ' + text,
      'zip: ' + names.join(', '),
      'dialog: ' + tapped,
      'status bar: ' + nav('getStatusbarHeight') + ' pt'
    ];
    var drawList = [{ tag: 'rect', rectStyles: { color: '#2a6f97', radius: 12 } },
      { tag: 'font', text: 'Drawn natively', position: { left: '16px', top: '12px', height: '30px' },
        textStyles: { size: 20, color: '#ffffff', weight: 'bold' } }];
    lines.forEach(function (line, i) {
      drawList.push({ tag: 'font', text: line, position: { left: '16px', top: (52 + 28 * i) + 'px', height: '24px' },
        textStyles: { size: 16, color: '#ffffff' } });
    });
    bridge.send('NativeObj', 'View', ['card', 'demo-card',
      { left: '24px', top: '430px', width: '327px', height: '220px' }, drawList, 'View']);
    bridge.send('NativeObj', 'show', [null, 'demo-card']);
    await nextTurn();
    say('drawing view: shown ' + bridge.execSync('NativeObj', 'isVisible', [null, 'demo-card']) + ', ' +
      (drawList.length - 1) + ' lines of text');
    say('done');
  }

  run().catch(function (error) {
    say('failed: ' + (error && error.message !== undefined ? error.code + ' ' + error.message : error));
  });
})();
