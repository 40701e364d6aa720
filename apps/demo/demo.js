// Exercises the road from the page to a plug-in and back: a synchronous call, an asynchronous call,
// a kept callback that answers several times and an error answer.
(function () {
  var bridge = vorn.bridge;
  console.log('demo: page title is ' + document.title);
  console.log('demo: synchronous echo answered ' + JSON.stringify(bridge.execSync('Echo', 'echoSync', ['hello'])));
  bridge.exec('Echo', 'echo', [{ greeting: 'hi', path: 'a/b' }], function (message) {
    console.log('demo: asynchronous echo answered ' + JSON.stringify(message));
  });
  var kept = bridge.callbackId(function (message) {
    console.log('demo: kept callback answered ' + message);
  }, null, true);
  bridge.send('Echo', 'repeat', [kept, 2]);
  bridge.exec('Echo', 'fail', [42, 'a deliberate failure'], null, function (error) {
    console.log('demo: error answer ' + error.code + ' ' + error.message);
  });
  bridge.exec('Echo', 'background', ['from a worker'], function (message) {
    console.log('demo: background answer ' + message);
  });
})();
