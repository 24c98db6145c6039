/*
 * Views made by one factory write to a shared log, so a test can read what the editor sent even
 * after a view is gone, and page events travel back through the view's callback.
 */
#include "fake_panel_view.hpp"

#include <cmath>

namespace fernhollow_test {

std::vector<juce::String> FakeViewLog::scriptsStartingWith(const juce::String& prefix) const {
    std::vector<juce::String> found;
    for (const auto& s : scripts)
        if (s.startsWith(prefix)) found.push_back(s);
    return found;
}

void FakePanelView::start(const juce::File&, StartCallback done) {
    ++log->starts;
    // With answerAtOnce off, the callback waits in pending until the test calls it.
    if (answerAtOnce) done(answerOk, answerOk ? juce::String() : juce::String("no display"), 0);
    else pending = std::move(done);
}

void FakePanelView::inject(const juce::String& op, const juce::Array<juce::var>& a) {
    auto* object = new juce::DynamicObject();
    object->setProperty("op", op);
    object->setProperty("a", a);
    if (onPageEvent) onPageEvent(juce::var(object));
}

fernhollow::PanelViewFactory FakeViews::factory() {
    // The lambda holds this, so the FakeViews must outlive it; the flags are read at each making,
    // so changes reach later views only.
    return [this] {
        auto view = std::make_unique<FakePanelView>(log);
        view->answerAtOnce = answerAtOnce;
        view->answerOk = answerOk;
        last = view.get();
        return view;
    };
}

juce::var FakeGyrePort::changedHostValues(std::vector<float>& sent) {
    // New slots get -1, so with host values 0.25 and 0.5 an empty sent yields both under keys "0"
    // and "1", and an unchanged second call yields a void var.
    if (sent.size() < hostValues.size()) sent.resize(hostValues.size(), -1.0f);
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    bool any = false;
    for (size_t i = 0; i < hostValues.size(); ++i) {
        if (sent[i] != hostValues[i] || std::isnan(sent[i])) {
            sent[i] = hostValues[i];
            object->setProperty(juce::String(static_cast<int>(i)), hostValues[i]);
            any = true;
        }
    }
    return any ? juce::var(object.get()) : juce::var();
}

}  // namespace fernhollow_test
