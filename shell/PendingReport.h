// What a run still waited for when --timeout ended it, one text per thing, each printed as
// "shellapp: still pending: TEXT". A page author reads it to learn why the run never went idle:
//
//     XMLHttpRequest.send (callback vorn_cb_1, frame myapp)         a call awaiting its answer
//     a callback given to no call (callback vorn_cb_2, frame myapp)
//     a playing video player "p1" (frame myapp)                     native work holding the run
//     setTimeout of 60000 ms (page file:///app/index.html, frame myapp)
//     setInterval every 1000 ms (page file:///app/index.html, frame myapp)
//     a toast on screen: "Saved" (frame myapp)
//     an alert on screen: "Delete the draft?"
//     an action sheet on screen: "Share"
//     a kept listener of Video.VideoPlayer_addEventListener (callback vorn_cb_3, frame myapp)
//
// Calls and native work come first, in the order they began; then each frame's page timers in the
// order they were set, what is on screen, and last the kept listeners, which hold no run by
// themselves but say what the page still listens for. Main thread only: pages are asked.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> pendingReport();
