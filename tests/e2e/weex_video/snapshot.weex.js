// A weex page's player with a red badge on its cover, between a green and a blue bar, for the
// window's picture: in the page, or turned to landscape full screen when the bundle was given with
// `goFull` set before it.
var full = typeof goFull !== "undefined" && goFull;
weex.createElement("div", { styles: { left: 0, top: 0, width: 375, height: 40, backgroundColor: "#00ff00" } });
var player = weex.createElement("video", {
    styles: { left: 0, top: 50, width: 375, height: 211 },
    attributes: { src: "./clip.mp4", controls: false, showCenterPlayBtn: false },
    events: { fullscreenchange: function (e) { console.log("full screen: " + e.detail.detail.fullScreen); } },
});
weex.createElement("div", { styles: { left: 0, top: 270, width: 375, height: 40, backgroundColor: "#0000ff" } });
var cover = weex.createElement("u-scalable", { parent: player });
weex.createElement("div", { parent: cover, styles: { left: 10, top: 10, width: 60, height: 30, backgroundColor: "#ff0000" } });
if (full)
    setTimeout(function () { player.requestFullScreen({ direction: -90 }); }, 100);
else
    console.log("in the page");
