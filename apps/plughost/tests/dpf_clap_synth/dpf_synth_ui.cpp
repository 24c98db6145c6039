// The UI variant's window: a DGL OpenGL widget that fills itself with one colour.
#include "DistrhoUI.hpp"
#include "Color.hpp"
#include "OpenGL.hpp"

START_NAMESPACE_DISTRHO

using DGL_NAMESPACE::Color;
using DGL_NAMESPACE::GraphicsContext;
using DGL_NAMESPACE::Rectangle;

class DpfSynthUI : public UI {
public:
    DpfSynthUI() : UI(DISTRHO_UI_DEFAULT_WIDTH, DISTRHO_UI_DEFAULT_HEIGHT) {}

protected:
    void parameterChanged(uint32_t, float) override { repaint(); }
    void onDisplay() override {
        const GraphicsContext& context(getGraphicsContext());
        Color(40, 160, 90).setFor(context);
        Rectangle<int>(0, 0, static_cast<int>(getWidth()), static_cast<int>(getHeight())).draw(context);
    }
};

UI* createUI() { return new DpfSynthUI(); }

END_NAMESPACE_DISTRHO
