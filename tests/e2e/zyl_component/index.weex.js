// A weex page that makes a view component of a compiled typed-script module by its registered type.
// Its colour watcher runs at once on load and again on the update, its count watcher only on the
// update; each tells the page through an event. The view ends red, 120 x 200 points at (20, 40).
var updated = false;
var badge = weex.createElement("e2e-badge", {
    styles: { left: 20, top: 40 },
    attributes: { color: "#0000ff", count: 1 },
    events: {
        colored: function (event) { console.log("colored", JSON.stringify(event.detail)); },
        counted: function (event) { console.log("counted", JSON.stringify(event.detail)); },
        loaded: function (event) {
            console.log("loaded", event.target === badge, this === badge, event.detail);
            if (!updated) {
                updated = true;
                console.log("update", badge.updateAttributes({ color: "#ff0000", count: 2 }));
            }
        },
    },
});
console.log("made", badge.type, badge.ref);
console.log("unknown type", weex.createElement("e2e-nothing"));
