// A share service for tests (no part of the system's services): id "scripted", linked into shellapp
// like the echo plug-in so packaged test applications can name it in the share feature's extends:
//     "Share": {"class": "PGShareManager", "extends": {"scripted": "QNDScriptedShareService",
//               "scriptedOutcome": {"authorize": "succeed", "send": "fail"}}}
// Sign-in and sends answer in the next main-loop turn: "succeed" (the default), or "fail" — a
// sign-in fails with 640016 "User does not exist", a send with 64001 "User canceled sharing".
#pragma once

#include "plugins/services/PGShare.h"

class QNDScriptedShareService final : public PGShare {
    RT_CLASS(QNDScriptedShareService, PGShare)
public:
    QNDScriptedShareService() = default;
    void doInit() override;
    rt::Id getToken() override;
    bool logOut() override;
    bool cancelPrevAuthorize() override { return true; }
    bool authorizeWithURL(rt::Ref<NSString>, rt::Ref<PGJSRequest> request, std::string onSuccess,
        std::string onFailure) override;
    bool sendDelegate(rt::Ref<PGShareMessage> message, rt::Ref<PGJSRequest> request, std::string onSuccess,
        std::string onFailure) override;
    // Test side: the messages handed over for sending, oldest first.
    const std::vector<rt::Ref<PGShareMessage>>& sent() const { return m_sent; }

private:
    bool succeeds(const char* step);
    void answerLater(rt::Ref<PGJSRequest> request, bool ok, const std::string& onSuccess,
        const std::string& onFailure, long code);
    bool m_signedIn { false };
    std::vector<rt::Ref<PGShareMessage>> m_sent;
};
