// A weex page with a video player between two bars, a cover over the picture and an unsized second
// player. It plays, seeks, changes the speed, pauses, sends a comment, taps the player, goes to full
// screen turned right and back, and updates attributes; each result is one line. Only the events
// it listens to arrive ("timeupdate" stops once it stops listening).
var views = weex.requireModule("e2eViews");
var waiting = {};
var counts = {};
var lastTime = -1;
function listener(name) {
    return function (e) {
        counts[name] = (counts[name] || 0) + 1;
        if (name === "timeupdate")
            lastTime = e.detail.detail.currentTime;
        var wanted = waiting[name];
        if (wanted && wanted.test(e)) {
            delete waiting[name];
            wanted.resolve(JSON.stringify(e.detail));
        }
    };
}
// The next event of that name (that passes the test), or "none" when it does not come in 20 s.
function next(name, test, seconds) {
    return new Promise(function (resolve) {
        var timer = setTimeout(function () { delete waiting[name]; resolve("none"); }, (seconds || 20) * 1000);
        waiting[name] = { test: test || function () { return true; },
            resolve: function (text) { clearTimeout(timer); resolve(text); } };
    });
}
function pause(seconds) { return new Promise(function (resolve) { setTimeout(resolve, seconds * 1000); }); }
function box(element) {
    var f = views.frame({ ref: element.ref });
    return f ? f.x + "," + f.y + " " + f.width + "x" + f.height + " own " + f.ownWidth + "x" + f.ownHeight
        + " at " + f.index : "none";
}
function tap(element) { return new Promise(function (resolve) { views.tap({ ref: element.ref }, resolve); }); }

var events = {};
["play", "pause", "timeupdate", "fullscreenchange", "controlstoggle", "click"].forEach(function (name) {
    events[name] = listener(name);
});
var top = weex.createElement("div", { styles: { left: 0, top: 0, width: 375, height: 40, backgroundColor: "#00ff00" } });
var player = weex.createElement("video", {
    styles: { left: 0, top: 50, width: 375, height: 211 },
    attributes: { src: "./clip.mp4", title: "Clip", showMuteBtn: true, enableDanmu: true, danmuBtn: true },
    events: events,
});
var bottom = weex.createElement("div", { styles: { left: 0, top: 270, width: 375, height: 40, backgroundColor: "#0000ff" } });
var cover = weex.createElement("u-scalable", { parent: player, styles: { left: 0, top: 0 } });
var badge = weex.createElement("div", { parent: cover, styles: { left: 10, top: 10, width: 60, height: 30, backgroundColor: "#ff0000" } });
var unsized = weex.createElement("video", { styles: { left: 0, top: 320 } });

(async function () {
    await pause(0.3);
    console.log("player: " + box(player));
    console.log("cover: " + box(cover));
    console.log("unsized: " + box(unsized));

    var played = next("play");
    console.log("play answers " + player.play());
    console.log("play: " + await played);
    await next("timeupdate", function (e) { return e.detail.detail.currentTime > 0; });
    var seeked = next("timeupdate", function (e) { return e.detail.detail.currentTime >= 2; });
    console.log("seek answers " + player.seek(2));
    console.log("seek reached 2: " + (await seeked !== "none"));
    console.log("playbackRate answers " + player.playbackRate(0.5));
    var paused = next("pause");
    console.log("pause answers " + player.pause());
    console.log("pause: " + await paused);
    console.log("sendDanmu answers " + player.sendDanmu({ text: "hello", color: "#ffff00" }));

    var clicked = next("click");
    await tap(player);
    console.log("click: " + await clicked);
    await pause(0.5);

    console.log("removeEvent answers " + player.removeEvent("timeupdate"));
    var times = counts.timeupdate;
    var toggles = counts.controlstoggle || 0;
    var entered = next("fullscreenchange");
    console.log("requestFullScreen answers " + player.requestFullScreen({ direction: -90 }));
    console.log("enter: " + await entered);
    await pause(0.5);
    console.log("controlstoggle on entering: " + ((counts.controlstoggle || 0) - toggles));
    console.log("cover in full screen: " + box(cover));
    var left = next("fullscreenchange");
    console.log("exitFullScreen answers " + player.exitFullScreen());
    console.log("leave: " + await left);
    await pause(0.5);
    console.log("player after: " + box(player));
    console.log("cover after: " + box(cover));

    console.log("update answers " + player.updateAttributes({ showProgress: false, title: "Other", muted: true }));
    console.log("unknown method: " + typeof player.fly);
    console.log("timeupdate after removeEvent: " + (counts.timeupdate - times));
    player.remove();
    unsized.remove();
    console.log("done");
})();
