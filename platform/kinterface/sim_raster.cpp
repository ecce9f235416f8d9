#include "platform/kinterface/sim_raster.h"

namespace simgpu {

bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                      uint64_t& budget, std::string& message) {
    (void)pipe;
    (void)topology;
    (void)vertices;
    (void)count;
    (void)budget;
    message = "rasterization of draws is not carried out yet";
    return false;
}

}  // namespace simgpu
