/*
 * Keeps the match state and announces its changes through static events, which all sessions of the
 * process share. Except for SetProgress, the calls that change state depend on hasStarted:
 * StartSession acts only when it is false, EndSession and AddProgress only when it is true.
 */
#include "game/session/SessionBase.h"

namespace hf::session {

Event<int> SessionBase::onProgressChanged;
Event<> SessionBase::onStartSession;
Event<> SessionBase::onFinishProgress;
Event<bool> SessionBase::onEndSession;
std::function<void(bool)> SessionBase::sendEndSession;

void SessionBase::StartSession() {
    if (hasStarted)
        return;
    hasStarted = true;
    finishedObjective = false;
    finished = false;
    finishedProgress = false;
    // The flags are reset first, so listeners to the progress event already see the new match's
    // state.
    SetProgress(0);
    onStartSession.Invoke();
}

void SessionBase::EndSession(bool f) {
    if (!hasStarted)
        return;
    finishedObjective = f;
    finished = false;
    finishedProgress = false;
    hasStarted = false;
    SetProgress(0);
    onEndSession.Invoke(f);
}

void SessionBase::AddProgress(int n) {
    if (!hasStarted)
        return;
    currentProgress += n;
    onProgressChanged.Invoke(currentProgress);
    // Steps of 34 give 34, 68 and 102; the event is raised at 102, and a fourth step to 136 does
    // not repeat it.
    if (currentProgress >= MAX_PROGRESS && !finishedProgress) {
        onFinishProgress.Invoke();
        finishedProgress = true;
    }
}

void SessionBase::Initialize() {}

void SessionBase::CheckPlayerCount(const std::vector<PlayerStatus>& /*players*/) {}

void SessionBase::SetProgress(int n) {
    currentProgress = n;
    onProgressChanged.Invoke(n);
}

}  // namespace hf::session
