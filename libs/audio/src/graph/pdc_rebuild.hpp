#pragma once
// The block render's delay-compensation plan, rebuilt on the rendering thread when the graph, the
// audio tracks or a latency changed: the one place the rendering thread allocates (block_render.cpp).

namespace ortle::audio {

struct RenderState;
struct GraphState;
class SourceRack;

// Plans the delays of every source and bus for the current graph and publishes the total latency.
void rebuild_pdc_plan(RenderState& r, GraphState& g, SourceRack& rack);

}  // namespace ortle::audio
