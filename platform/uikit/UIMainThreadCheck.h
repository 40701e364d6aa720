// Views, layers and controls belong to the main thread. A change made on another thread is not
// stopped (it may well work here), but recorded with the call it came through and the thread's
// name, and logged once per call site:
//     Main Thread Checker: UI API called on a background thread: -[UIView setFrame:]
// Only the outermost checked call counts: a view's setFrame: moving its layer is one violation.
// Tests and the UI driver read the record and reset it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct UIMainThreadViolation {
    std::string site;
    // The name of the thread of the first violation at this site (empty for an unnamed one).
    std::string thread;
    size_t count { 0 };
};

// Put first in a method that changes view, layer or control state; costs a thread check on main.
class UIMainThreadCheck final {
public:
    explicit UIMainThreadCheck(const char* site);
    ~UIMainThreadCheck();
    UIMainThreadCheck(const UIMainThreadCheck&) = delete;
    UIMainThreadCheck& operator=(const UIMainThreadCheck&) = delete;

private:
    bool m_counted { false };
};

// The sites called off main since the last reset, in the order first seen.
std::vector<UIMainThreadViolation> UIMainThreadViolations();
// Forgets the record and which sites were logged.
void UIResetMainThreadViolations();
