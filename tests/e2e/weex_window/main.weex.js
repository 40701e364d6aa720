// Now the launch window: it answers a message from the sender window.
console.log("main weex page runs");
window.addEventListener("message", function (e) {
    console.log("main weex page hears", e.type, JSON.stringify(e.data), "from", e.origin);
});
