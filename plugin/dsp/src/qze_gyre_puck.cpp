// The puck's motion for one render sub-block: a rest point, a closed path around it (circle,
// ellipse or figure-eight) at a free or tempo-synced rate, turned and stretched, plus a slow
// random wobble; then the four node weights of the clamped position. Audio-thread code.

#include "qze_gyre.h"

using qze_gyre::global;

namespace qze_gyre {

void puck_motion(qze_gyre_t *g, int m, float weights[4]) {
    float x = global(g, QZE_G_PUCK_X);
    float y = global(g, QZE_G_PUCK_Y);
    const int path = trunc_i32(global(g, QZE_G_GYRE_PATH));
    const bool held = g->motion_hold != 0;
    if (path != 0) {
        const float sync = global(g, QZE_G_GYRE_SYNC);
        const float f = sync >= 1.0f ? g->tempo / 60.0f / sync : global(g, QZE_G_GYRE_RATE);
        if (!held) {
            float delta = kTwoPi * f * static_cast<float>(m) / g->rate;
            if (!(global(g, QZE_G_GYRE_DIR) > 0.5f)) delta = -delta;
            g->motion_phase += static_cast<double>(delta);
        }
        if (std::fabs(g->motion_phase) > 1e6) g->motion_phase = std::fmod(g->motion_phase, kTwoPiD);
        const float theta = static_cast<float>(g->motion_phase);
        const float sx = global(g, QZE_G_GYRE_SIZE_X);
        float a, b, ry;
        if (path == 3) {
            a = std::sin(theta);
            b = std::sin(2.0f * theta);
            ry = global(g, QZE_G_GYRE_SIZE_Y);
        } else {
            a = std::cos(theta);
            b = std::sin(theta);
            ry = path == 1 ? sx : global(g, QZE_G_GYRE_SIZE_Y);
        }
        const float pa = a * sx;
        const float pb = b * ry;
        const float rho = kTwoPi * global(g, QZE_G_GYRE_ROTATE);
        const float cr = std::cos(rho), sr = std::sin(rho);
        x += pa * cr - pb * sr;
        y += pa * sr + pb * cr;
    }
    float w = global(g, QZE_G_GYRE_WOBBLE);
    if ((path == 0 || held) && g->puck_drift >= 0.0f) w = g->puck_drift;
    const float fm = static_cast<float>(m);
    walk(g->wobble_noise[0], g->rng, fm, 1.5f, g->rate);
    smooth(g->wobble[0], g->wobble_noise[0], fm, g->rate);
    walk(g->wobble_noise[1], g->rng, fm, 1.5f, g->rate);
    smooth(g->wobble[1], g->wobble_noise[1], fm, g->rate);
    x += g->wobble[0] * w * 0.25f;
    y += g->wobble[1] * w * 0.25f;
    x = x < -1.5f ? -1.5f : (x > 1.5f ? 1.5f : x);
    y = y < -1.5f ? -1.5f : (y > 1.5f ? 1.5f : y);
    g->puck_x = x;
    g->puck_y = y;
    g->sources[QZE_GSRC_GYRE_X] = x;
    g->sources[QZE_GSRC_GYRE_Y] = y;
    qze_gyre_node_weights(g, x, y, weights);
}

}  // namespace qze_gyre
