/*
 * Links long work to its display through one shared state, handed to the installed handler once
 * and afterwards polled or written through atomics.
 */
#include "platform/runtime/progress.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/runtime/handler_slot.h"
#include "platform/runtime/program.h"

namespace rt {
namespace {

HandlerSlot<ProgressHandler> g_handler;

}  // namespace

ProgressHandler SetProgressHandler(ProgressHandler handler) {
    return g_handler.Set(std::move(handler));
}

ProgressReport::ProgressReport(std::string text)
    : m_progress(std::make_shared<Progress>(std::move(text))) {
    // Looked up only here: a handler installed later is not told of this work.
    if (const ProgressHandler handler = g_handler.Get()) {
        handler(m_progress);
    }
}

ProgressReport::~ProgressReport() {
    m_progress->done = true;
}

void ProgressReport::Set(int permille) {
    m_progress->permille = std::clamp(permille, 0, 1000);
}

bool ProgressReport::Stopped() const {
    // An end request also breaks the wait, so an unanswered question cannot hold the work.
    while (m_progress->asking && !m_progress->stop && !EndRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return m_progress->stop || EndRequested();
}

}  // namespace rt
