// A weex page: console, a timer, and a module loaded from the modules folder. Each answer starts
// the next step, so the lines come in one order.
console.log("weex page", typeof weex.config.instanceId, /index\.weex\.js$/.test(weex.config.bundleUrl));
var test = weex.requireModule("e2eTest");
console.log("sum", test.add({ a: 40, b: 2 }));
console.log("unknown module", typeof weex.requireModule("noSuchModule"));
var ticks = 0;
test.later({ list: [1, null, "three"] }, function (value, keep) {
    console.log("later", JSON.stringify(value), keep);
    test.ticks("tick", function (value, keep) {
        ticks += 1;
        console.log("ticks", ticks, value, keep);
        if (ticks === 2)
            setTimeout(function () { console.log("timer fired"); }, 10);
    });
});
console.log("bundle done");
