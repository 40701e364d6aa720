// The navigator plug-in: pages query and change the runtime around them through it (safe-area
// insets, cookies of the shared store, a home-screen shortcut, the splash screen, full screen, the
// status bar, the interface style, the notch, the user agent, the orientation, permission states,
// the application's signature and device facts). Synchronous methods answer result data;
// asynchronous ones answer through their callback id where they answer at all. A wrongly typed
// argument ends an asynchronous method without an answer and gives a synchronous one its empty
// answer.
//
// Threads: the engine calls on the main thread, synchronous methods possibly on another. Methods
// that read interface state (the screen, the orientation, the calling frame's title bar) read it
// on the main thread, inline when already there.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/kivbase/PGPlugin.h"

#include <mutex>
#include <string>
#include <string_view>

// What the safe-area answer is computed from (see PGNavigator::safeAreaInsetsFor).
struct PGSafeAreaState final {
    long orientation { 1 };
    // The system is recent enough to report a notch (11 or later).
    bool systemHasSafeArea { true };
    UIEdgeInsets window {};
    QNDSafeAreaEdges edges {};
    // The active application runs pages under the status bar (its mode 2).
    bool immersed { false };
    bool fullScreen { false };
    // A pad whose calling frame puts its title bar under the status bar.
    bool padWithTitleBar { false };
};

struct PGSafeAreaInsets final {
    float top { 0 }, left { 0 }, bottom { 0 }, right { 0 };
    float deviceTop { 0 }, deviceLeft { 0 }, deviceBottom { 0 }, deviceRight { 0 };
    bool operator==(const PGSafeAreaInsets&) const = default;
};

// The answers of permission checks, in index order.
enum class PGPermissionState : long { Authorized = 0, Denied = 1, Undetermined = 2, Unknown = 3 };

class PGNavigator final : public PGPlugin {
    RT_CLASS(PGNavigator, PGPlugin)
public:
    PGNavigator() = default;

    rt::Ref<NSData> getSafeAreaInsets(PGMethod*);
    void setCookie(PGMethod*);
    rt::Ref<NSData> getCookie(PGMethod*);
    void removeCookie(PGMethod*);
    void removeSessionCookie(PGMethod*);
    void removeAllCookie(PGMethod*);
    void createShortcut(PGMethod*);
    void closeSplashscreen(PGMethod*);
    void setFullscreen(PGMethod*);
    rt::Ref<NSData> isFullScreen(PGMethod*);
    rt::Ref<NSData> isBackground(PGMethod*);
    rt::Ref<NSData> hasSplashscreen(PGMethod*);
    void setStatusBarStyle(PGMethod*);
    rt::Ref<NSData> getStatusBarStyle(PGMethod*);
    rt::Ref<NSData> getUiStyle(PGMethod*);
    void setStatusBarBackground(PGMethod*);
    rt::Ref<NSData> getStatusBarBackground(PGMethod*);
    rt::Ref<NSData> getStatusbarHeight(PGMethod*);
    rt::Ref<NSData> isImmersedStatusbar(PGMethod*);
    rt::Ref<NSData> hasNotchInScreen(PGMethod*);
    rt::Ref<NSData> setUserAgent(PGMethod*);
    rt::Ref<NSData> getUserAgent(PGMethod*);
    void requestPermission(PGMethod*);
    rt::Ref<NSData> checkPermission(PGMethod*);
    rt::Ref<NSData> getOrientation(PGMethod*);
    rt::Ref<NSData> getSignature(PGMethod*);
    rt::Ref<NSData> isRoot(PGMethod*);
    rt::Ref<NSData> isSimulator(PGMethod*);
    void onAppFrameWillClose(QNDCoreAppFrame*);

    // The page and device insets for a state (the algorithm of getSafeAreaInsets).
    static PGSafeAreaInsets safeAreaInsetsFor(const PGSafeAreaState&);
    // The answer text of a permission name ("unsupported" outside the table), any case.
    static std::string permissionAnswer(std::string_view name);
    // The index of an engine state text: denied, not determined, authorized, anything else.
    static PGPermissionState getStatusWithAuthStr(const rt::Object* state);
    // The application identifier of a provisioning profile's text without its team prefix; empty
    // when the text names none.
    static std::string applicationIdentifierOfProvision(std::string_view profile);
    // The status-bar style a page's word selects (1 light, 0 dark), -1 for any other word.
    static long statusBarStyleOfWord(std::string_view word);

private:
    PGSafeAreaState safeAreaState();

    // The last safe-area answer and the insets it was written for: pages ask again and again while
    // the insets stay put, and the data is immutable, so the same answer is handed out again.
    std::mutex m_insetsLock;
    PGSafeAreaInsets m_answeredInsets;
    rt::Ref<NSData> m_insetsAnswer;
};
