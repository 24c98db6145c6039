#pragma once
// The block render's delay-compensation plan, made again when the graph, the audio tracks or a
// latency changed: on the rendering thread of an offline render (the one place it allocates,
// block_render.cpp), on the planner's thread for a live one.

namespace ortle::audio {

struct RenderState;
struct GraphState;
class SourceRack;

// Plans the delays of every source and bus for the current graph and publishes the total latency.
void rebuild_pdc_plan(RenderState& r, GraphState& g, SourceRack& rack);

// Whether a latency moved (or the graph or audio tracks were replaced) since the plan was last
// rebuilt in place: an offline render follows a plug-in whose delay its first block gave. Reads
// without allocating.
bool pdc_latencies_moved(const RenderState& r, GraphState& g, const SourceRack& rack);

// With the graph's planner: puts in the plan it has ready (keeping the delay lines whose length
// holds), then asks for a new one when a latency, the graph, the audio tracks or a source moved
// since the last request. Allocates and frees nothing (the plan is built in place only when a
// count is past the planner's room).
void follow_pdc_plan(RenderState& r, GraphState& g, SourceRack& rack);

}  // namespace ortle::audio
