// The extension table and the GL_EXTENSIONS string.
#include "gl/context/gl_extensions.h"

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"

namespace {

// The fixed records, in table order.
constexpr const char* kExtensionNames[kCoreExtensionFirst] = {
    "WGL_ARB_extensions_string",
    "WGL_EXT_extensions_string",
    "WGL_EXT_swap_control",
    "GL_ARB_framebuffer_object",
    "GL_ARB_map_buffer_range",
    "GL_ARB_vertex_array_object",
    "GL_ARB_copy_buffer",
    "GL_ARB_uniform_buffer_object",
    "GL_ARB_draw_elements_base_vertex",
    "GL_ARB_provoking_vertex",
    "GL_ARB_sync",
    "GL_ARB_texture_multisample",
    "GL_ARB_depth_texture",
    "GL_ARB_shadow",
    "GL_ARB_shadow_ambient",
    "GL_EXT_shadow_funcs",
    "GL_ARB_texture_cube_map_array",
    "GL_ARB_tessellation_shader",
    "GL_ARB_vertex_array_bgra",
    "GL_EXT_vertex_array_bgra",
    "GL_ARB_fragment_coord_conventions",
    "GL_ARB_sample_shading",
    "GL_ARB_draw_instanced",
    "GL_ARB_instanced_arrays",
    "GL_ARB_geometry_shader4",
    "GL_ARB_color_buffer_float",
    "GL_EXT_framebuffer_blit",
    "GL_ARB_framebuffer_sRGB",
    "GL_ARB_half_float_vertex",
    "GL_ARB_half_float_pixel",
    "GL_ARB_texture_storage",
    "GL_EXT_shader_integer_mix",
    "GL_ARB_shader_subroutine",
    "GL_ARB_vertex_attrib_64bit",
    "GL_EXT_texture_shared_exponent",
    "GL_ARB_texture_rgb10_a2ui",
    "GL_EXT_texture_integer",
    "GL_ARB_texture_float",
    "GL_ARB_compute_shader",
    "GL_ARB_texture_barrier",
    "GL_ARB_gpu_shader_fp64",
    "GL_ARB_texture_filter_anisotropic",
    "GL_ARB_clip_control",
    "GL_ARB_vertex_attrib_binding",
    "GL_ARB_shader_draw_parameters",
    "GL_ARB_texture_view",
    "GL_ARB_imaging",
    "GL_ARB_post_depth_coverage",
    "GL_ARB_indirect_parameters",
    "GL_ARB_transform_feedback_overflow_query",
    "GL_ARB_ES2_compatibility",
    "GL_ARB_pipeline_statistics_query",
    "GL_KHR_blend_equation_advanced",
    "GL_ARB_query_buffer_object",
    "GL_ARB_arrays_of_arrays",
    "GL_ARB_separate_shader_objects",
    "GL_ARB_shader_ballot",
    "GL_ARB_gpu_shader_int64",
    "GL_ARB_shader_group_vote",
    "GL_EXT_shader_group_vote",
    "GL_ARB_shader_viewport_layer_array",
    "GL_ARB_polygon_offset_clamp",
    "GL_EXT_polygon_offset_clamp",
    "GL_ARB_shader_texture_image_samples",
    "GL_KHR_blend_equation_advanced_coherent",
    "GL_S3_s3tc",
    "GL_EXT_compiled_vertex_array",
    "GL_EXT_texture_compression_s3tc",
    "GL_ARB_shader_atomic_counters",
    "GL_ARB_shader_atomic_counter_ops",
    "GL_ARB_texture_rectangle",
    "GL_ARB_vertex_program",
    "GL_ARB_fragment_program",
    "GL_ARB_vertex_buffer_object",
    "GL_ARB_occlusion_query",
    "GL_ARB_occlusion_query2",
    "GL_ARB_shader_objects",
    "GL_EXT_framebuffer_object",
    "GLX_ARB_vertex_buffer_object",
    "GL_EXT_polygon_offset",
    "GL_EXT_texture",
    "GL_EXT_subtexture",
    "GL_ARB_texture_compression",
    "GL_ARB_multisample",
    "GL_ARB_texture_env_combine",
    "GL_EXT_texture_env_combine",
    "GL_ARB_texture_env_add",
    "GL_EXT_texture_env_add",
    "GL_EXT_texture_object",
    "GL_EXT_texture_env_dot3",
    "GL_ARB_texture_env_crossbar",
    "GL_ARB_texture_env_dot3",
    "GL_ARB_texture_cube_map",
    "GL_ARB_texture_border_clamp",
    "GL_ARB_texture_mirrored_repeat",
    "GL_ARB_transpose_matrix",
    "GL_ARB_point_parameters",
    "GL_ARB_point_sprite",
    "GL_ARB_window_pos",
    "GL_ARB_texture_non_power_of_two",
    "GL_EXT_texture_compression_rgtc",
    "GL_ARB_texture_compression_rgtc",
    "GL_EXT_packed_float",
    "GL_EXT_abgr",
    "GL_EXT_bgra",
    "GL_EXT_blend_minmax",
    "GL_EXT_blend_subtract",
    "GL_EXT_fog_coord",
    "GL_EXT_point_parameters",
    "GL_EXT_separate_specular_color",
    "GL_EXT_secondary_color",
    "GL_EXT_stencil_wrap",
    "GL_EXT_texture_lod_bias",
    "GL_EXT_vertex_array",
    "GL_EXT_stencil_two_side",
    "GL_EXT_draw_range_elements",
    "GL_EXT_rescale_normal",
    "GL_EXT_blend_color",
    "GL_EXT_color_table",
    "GL_EXT_convolution",
    "GL_EXT_color_matrix",
    "GL_EXT_histogram",
    "GL_EXT_blend_func_separate",
    "GL_EXT_blend_equation_separate",
    "GL_EXT_texture3D",
    "GL_EXT_texture_cube_map",
    "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_packed_pixels",
    "GL_EXT_depth_bounds_test",
    "GL_EXT_vertex_shader",
    "GL_EXT_multi_draw_arrays",
    "GL_EXT_texture_edge_clamp",
    "GL_EXT_packed_depth_stencil",
    "GL_ARB_compatibility",
    "GL_ARB_vertex_type_2_10_10_10_rev",
    "GL_ARB_multitexture",
    "GL_OES_vertex_half_float",
    "GL_OES_depth_texture",
    "GL_OES_stencil1",
    "GL_OES_stencil4",
    "GL_OES_stencil8",
    "GL_OES_packed_depth_stencil",
    "GL_OES_vertex_type_10_10_10_2",
    "GL_OES_texture_cube_map",
    "GL_OES_texture_3D",
    "GL_OES_texture_half_float",
    "GL_OES_texture_float",
    "GL_OES_texture_half_float_linear",
    "GL_OES_texture_float_linear",
    "GL_OES_compressed_paletted_texture",
    "GL_OES_EGL_image",
    "GL_OES_EGL_image_external",
    "GL_OES_framebuffer_object",
    "GL_OES_mapbuffer",
    "GL_OES_EGL_sync",
    "GL_OES_standard_derivatives",
    "GL_OES_texture_npot",
    "GL_OES_compressed_ETC1_RGB8_texture",
    "GL_OES_blend_equation_separate",
    "GL_OES_blend_func_separate",
    "GL_OES_blend_subtract",
    "GL_OES_stencil_wrap",
    "GL_OES_mirrored_repeat",
    "GL_OES_element_index_uint",
    "GL_OES_get_program_binary",
    "GL_OES_vertex_array_object",
    "GL_OES_depth24",
    "GL_OES_depth32",
    "GL_OES_required_internalformat",
    "GL_EXT_texture_format_BGRA8888",
    "GL_EXT_texture_type_2_10_10_10_REV",
    "GL_EXT_texture_compression_dxt1",
    "GL_EXT_texture_compression_latc",
    "GL_EXT_framebuffer_sRGB",
    "GL_EXT_unpack_subimage",
    "GL_EXT_pack_float",
    "GL_EXT_occlusion_query_boolean",
    "GL_EXT_robustness",
    "GL_EXT_texture_array",
    "GL_EXT_frag_depth",
    "GL_EXT_color_buffer_half_float",
    "GL_EXT_color_buffer_float",
    "GL_EXT_shadow_samplers",
    "GL_EXT_texture_rg",
    "GL_EXT_sRGB",
    "GL_EXT_texture_storage",
    "GL_EXT_read_format_bgra",
    "GL_EXT_debug_label",
    "GL_QV_player_interface",
    "GL_QV_get_core_func_proc_address",
    "GL_QV_rgbx_bgrx",
    "GL_QV_rgb10_a2_snorm",
    "GL_QV_Draw_Instanced",
    "GL_QV_transform_feedback",
    "GL_QV_occlusion_query",
    "GL_QV_uniform_query_object",
    "GL_QV_Instanced_Arrays",
    "GL_QV_mrt",
    "GL_QV_player_command",
    "GL_QV_mapbuffer",
    "GL_QV_samper_objects",
    "GL_QV_framebuffer_multisample",
    "GL_QV_perf_counter",
    "GL_QV_tex_mem_flag_cacheable",
    "GL_QV_tex_mem_flag_secure",
    "GL_QV_tex_query_tex_completeness",
    "GL_QV_force_tex_resident_and_upload",
    "GL_QV_pixel_buffer_objects",
    "GL_QV_percomponent8_snorm_texture",
    "GL_OES_rgb8_rgba8",
    "GL_OES_fbo_render_mipmap",
    "GL_EXT_texture_swizzle",
    "GL_QV_Shader_binary",
    "GL_EXT_multisampled_render_to_texture",
    "GL_EXT_discard_framebuffer",
    "GL_QV_element_index_uint",
    "GL_EXT_texture_buffer",
    "GL_EXT_draw_buffers",
    "GL_EXT_draw_elements_base_vertex",
    "GL_OES_draw_buffers_indexed",
    "GL_EXT_draw_buffers_indexed",
    "GL_OES_texture_border_clamp",
    "GL_EXT_texture_border_clamp",
    "GL_OES_texture_storage_multisample_2d_array",
    "GL_EXT_geometry_shader",
    "GL_OES_geometry_shader",
    "GL_OES_tessellation_shader",
    "GL_EXT_tessellation_shader",
    "GL_OES_sample_shading",
    "GL_EXT_texture_cube_map_array",
    "GL_OES_texture_cube_map_array",
    "GL_OES_shader_image_atomic",
    "GL_OES_tessellation_point_size",
    "GL_EXT_tessellation_point_size",
    "GL_EXT_geometry_point_size",
    "GL_OES_texture_stencil8",
    "GL_ARB_depth_buffer_float",
    "GL_ARB_depth_clamp",
    "GL_ARB_draw_buffers",
    "GL_ARB_explicit_attrib_location",
    "GL_ARB_fragment_program_shadow",
    "GL_ARB_fragment_shader",
    "GL_ARB_pixel_buffer_object",
    "GL_ARB_sampler_objects",
    "GL_ARB_seamless_cube_map",
    "GL_ARB_shader_bit_encoding",
    "GL_ARB_shading_language_100",
    "GL_ARB_texture_buffer_object",
    "GL_ARB_texture_compression_rtgc",
    "GL_ARB_texture_rg",
    "GL_ARB_texture_swizzle",
    "GL_ARB_vertex_shader",
    "GL_ATI_draw_buffers",
    "GL_ATI_element_array",
    "GL_ATI_fragment_shader",
    "GL_ATI_separate_stencil",
    "GL_ATI_texture_env_combine3",
    "GL_ATI_texture_mirror_once",
    "GL_ATI_vertex_array_object",
    "GL_EXT_bindable_uniform",
    "GL_EXT_color_subtable",
    "GL_EXT_copy_texture",
    "GL_EXT_draw_buffers2",
    "GL_EXT_draw_instanced",
    "GL_EXT_framebuffer_multisample",
    "GL_EXT_geometry_shader4",
    "GL_EXT_gpu_program_parameters",
    "GL_EXT_gpu_shader4",
    "GL_EXT_paletted_texture",
    "GL_EXT_pixel_buffer_object",
    "GL_EXT_texture_buffer_object",
    "GL_EXT_texture_sRGB",
    "GL_SGIS_generate_mipmap",
    "GL_SGIS_texture_border_clamp",
    "GL_SGIS_texture_edge_clamp",
    "GL_SGIS_texture_lod",
    "GL_SGI_color_matrix",
    "GL_WIN_swap_hint",
    "WGL_ARB_framebuffer_sRGB",
    "GL_KTX_buffer_region",
    "GL_NV_blend_square",
    "GL_NV_texgen_reflection",
    "GL_NV_texture_rectangle",
    "GL_QV_performance_analyzer",
    "GL_EXT_timer_query",
    "GL_EXT_transform_feedback",
    "GL_EXT_shader_image_load_store",
    "GL_ARB_shader_image_load_store",
    "GL_ARB_transform_feedback2",
    "GL_ARB_multi_draw_indirect",
    "GL_ARB_buffer_storage",
    "GL_ARB_gpu_shader5",
    "GL_ARB_timer_query",
    "GL_ARB_draw_indirect",
    "GL_ARB_direct_state_access",
    "GL_OES_matrix_palette",
    "GL_OES_point_size_array",
    "GL_KHR_texture_compression_astc_ldr",
    "GL_EXT_texture_sRGB_decode",
    "GL_EXT_texture_sRGB_R8",
    "GL_NV_vdpau_interop",
    "GL_NV_primitive_restart",
    "GL_NV_texture_env_combine4",
    "GL_KHR_no_error",
    // Appended: GL ES 1.x extensions whose commands the GL ES 1.x set carries.
    "GL_OES_draw_texture",
    "GL_OES_query_matrix",
    "GL_OES_point_sprite",
    "GL_OES_fixed_point",
    "GL_OES_read_format",
};

// The appended records: extensions whose functionality the desktop GL
// version beside each made core, and the GL ES version from which a GL ES
// context names it (0: never). A record joins only once its functionality
// works end to end: applications take the name as a promise.
struct CoreExtension {
    const char* name;
    uint32_t coreVersion;  // major * 10 + minor; 0: never in a desktop context
    uint32_t esVersion;    // major * 10 + minor; 0: never in a GL ES context
};
constexpr CoreExtension kCoreExtensions[kAppendedExtensionCount] = {
    {"GL_ARB_shading_language_420pack", 42, 0},
    {"GL_ARB_clear_texture", 44, 0},
    {"GL_ARB_texture_compression_bptc", 42, 0},
    {"GL_ARB_texture_gather", 40, 0},
    {"GL_ARB_texture_query_lod", 40, 0},
    {"GL_ARB_transform_feedback3", 40, 0},
    {"GL_ARB_viewport_array", 41, 0},
    {"GL_ARB_get_program_binary", 41, 0},
    {"GL_ARB_base_instance", 42, 0},
    {"GL_ARB_clear_buffer_object", 43, 0},
    {"GL_ARB_copy_image", 43, 0},
    {"GL_ARB_explicit_uniform_location", 43, 0},
    {"GL_ARB_shader_storage_buffer_object", 43, 0},
    {"GL_ARB_program_interface_query", 43, 0},
    {"GL_ARB_stencil_texturing", 43, 0},
    {"GL_ARB_enhanced_layouts", 44, 0},
    {"GL_ARB_derivative_control", 45, 0},
    {"GL_KHR_debug", 43, 20},
    {"GL_EXT_buffer_storage", 0, 31},
    {"GL_OES_draw_elements_base_vertex", 0, 20},
    {"GL_ARB_invalidate_subdata", 43, 0},
    {"GL_ARB_texture_buffer_range", 43, 0},
    {"GL_ARB_shading_language_packing", 42, 0},
    {"GL_ARB_texture_query_levels", 43, 0},
    {"GL_ARB_fragment_layer_viewport", 43, 0},
    {"GL_ARB_internalformat_query", 42, 0},
    {"GL_ARB_shader_image_size", 43, 0},
    {"GL_ARB_vertex_type_10f_11f_11f_rev", 44, 0},
    {"GL_ARB_texture_storage_multisample", 43, 0},
    {"GL_NV_conditional_render", 30, 0},
    {"GL_ARB_ES3_compatibility", 43, 0},
    {"GL_ARB_map_buffer_alignment", 42, 0},
    {"GL_ARB_debug_output", 43, 0},
    {"GL_ARB_framebuffer_no_attachments", 43, 0},
    {"GL_ARB_draw_buffers_blend", 40, 0},
    {"GL_ARB_texture_stencil8", 44, 0},
    {"GL_ARB_blend_func_extended", 33, 0},
    {"GL_ARB_get_texture_sub_image", 45, 0},
    {"GL_ARB_cull_distance", 45, 0},
    {"GL_ARB_compressed_texture_pixel_storage", 42, 0},
    {"GL_EXT_texture_snorm", 31, 0},
    {"GL_ARB_internalformat_query2", 43, 0},
    {"GL_ARB_shader_texture_lod", 30, 0},
    {"GL_ARB_conservative_depth", 42, 0},
    {"GL_AMD_conservative_depth", 42, 0},
    {"GL_ARB_shader_precision", 41, 0},
    {"GL_ARB_transform_feedback_instanced", 42, 0},
    {"GL_ARB_multi_bind", 44, 0},
    {"GL_ARB_texture_mirror_clamp_to_edge", 44, 0},
    {"GL_ARB_conditional_render_inverted", 45, 0},
    // GL ES forms of functionality the desktop records above carry.
    {"GL_EXT_base_instance", 0, 30},
    {"GL_EXT_blend_func_extended", 0, 20},
    {"GL_OES_texture_view", 0, 31},
    {"GL_EXT_texture_view", 0, 31},
    {"GL_OES_viewport_array", 0, 31},
    {"GL_NV_read_depth", 0, 20},
    {"GL_NV_read_stencil", 0, 20},
    {"GL_NV_read_depth_stencil", 0, 20},
    {"GL_EXT_render_snorm", 0, 31},
    // No desktop version made it core; every version with shaders takes it.
    {"GL_KHR_parallel_shader_compile", 20, 20},
    // Compatibility contexts only (the context caps switch it off in the others).
    {"GL_EXT_direct_state_access", 30, 0},
    {"GL_EXT_texture_compression_bptc", 0, 30},
    {"GL_ARB_texture_buffer_object_rgb32", 40, 0},
    // GL ES only, beside GL_KHR_texture_compression_astc_ldr: HDR blocks,
    // two-dimensional blocks in 3D textures (GL ES 2.0 has those through
    // GL_OES_texture_3D), and the volume blocks.
    {"GL_KHR_texture_compression_astc_hdr", 0, 20},
    {"GL_KHR_texture_compression_astc_sliced_3d", 0, 20},
    {"GL_OES_texture_compression_astc", 0, 30},
    {"GL_EXT_clear_texture", 0, 31},
    // Shading-language built-ins the compiler writes with the core ones.
    {"GL_AMD_shader_trinary_minmax", 40, 0},
    // Scaled blits from a multisampled framebuffer: resolved, then scaled.
    {"GL_EXT_framebuffer_multisample_blit_scaled", 30, 0},
    // Fragment shaders that read the colour their draw buffers hold, which
    // the chip delivers as it does for blending in the shader; its delivery
    // is ordered, so the non-coherent form's barrier waits for nothing.
    {"GL_EXT_shader_framebuffer_fetch", 30, 20},
    {"GL_EXT_shader_framebuffer_fetch_non_coherent", 30, 20},
    // Robust access: the reset status and the bounded reads (glReadnPixels,
    // glGetnUniform*, glGetnTexImage and the legacy tables' forms), each
    // refusing a buffer too small for what it would write.
    {"GL_ARB_robustness", 45, 0},
    // GLSL ES 3.10 shaders in a desktop context, glMemoryBarrierByRegion,
    // and the GLSL 4.50 built-ins GL ES 3.1 has (gl_HelperInvocation,
    // gl_MaxSamples, mix() among integers and booleans).
    {"GL_ARB_ES3_1_compatibility", 45, 0},
};
static_assert(kCoreExtensions[kAppendedExtensionCount - 1].name != nullptr, "every appended record has a name");

const char* nameOf(uint32_t i) {
    return i < kCoreExtensionFirst ? kExtensionNames[i] : kCoreExtensions[i - kCoreExtensionFirst].name;
}

constexpr bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
static_assert(sameName(kExtensionNames[kExtArbCompatibility], "GL_ARB_compatibility"),
              "the compatibility flag's record");

struct Table {
    ExtensionRecord records[kExtensionCount + 1];
    Table() {
        for (uint32_t i = 0; i <= kExtensionCount; ++i)
            records[i] = ExtensionRecord{i, i < kExtensionCount ? nameOf(i) : nullptr, 0, -1, -1, 0};
    }
};

// Built on first use (thread-safe static initialisation) and never written.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

const ExtensionRecord* extensionTable() { return table().records; }

uint32_t extCoreVersion(uint32_t index) {
    if (index < kCoreExtensionFirst || index >= kExtensionCount) return 0;
    return kCoreExtensions[index - kCoreExtensionFirst].coreVersion;
}

uint32_t extEsVersion(uint32_t index) {
    if (index < kCoreExtensionFirst || index >= kExtensionCount) return 0;
    return kCoreExtensions[index - kCoreExtensionFirst].esVersion;
}

namespace {

// A core-profile context does not name GL_ARB_compatibility, though its
// set keeps the flag on: an application reads the name as the mark of a
// compatibility context and reaches for its commands.
bool listedIn(const GLContext* context, uint32_t index) {
    return context->extensions.enabled[index] && !(index == kExtArbCompatibility && context->coreProfile);
}

}  // namespace

bool extBuildString(GLContext* context) {
    const ExtensionRecord* records = extensionTable();
    size_t bytes = 1;
    for (uint32_t i = 0; i < kExtensionCount; ++i)
        if (listedIn(context, i)) bytes += strlen(records[i].name) + 1;
    auto* text = static_cast<char*>(calloc(1, bytes));
    if (!text) return false;
    char* end = text;
    int32_t count = 0;
    for (uint32_t i = 0; i < kExtensionCount; ++i) {
        if (!listedIn(context, i)) continue;
        const size_t length = strlen(records[i].name);
        memcpy(end, records[i].name, length);
        end[length] = ' ';
        end += length + 1;
        ++count;
    }
    free(const_cast<char*>(context->limits.extensions));
    context->limits.extensions = text;
    context->limits.extensionCount = count;
    return true;
}

void extDropCompatibilityName(GLContext* context) {
    auto* text = const_cast<char*>(context ? context->limits.extensions : nullptr);
    if (!text || !context->coreProfile) return;
    static const char kWord[] = "GL_ARB_compatibility ";
    const size_t length = sizeof kWord - 1;
    for (char* at = strstr(text, kWord); at; at = strstr(at + 1, kWord)) {
        if (at != text && at[-1] != ' ') continue;
        memmove(at, at + length, strlen(at + length) + 1);
        --context->limits.extensionCount;
        return;
    }
}

uint32_t extNthEnabled(const GLContext* context, uint32_t n) {
    for (uint32_t i = 0; i < kExtensionCount; ++i)
        if (listedIn(context, i) && n-- == 0) return i;
    return kExtensionCount;
}

const ExtensionRecord* extFindByName(const char* name) {
    if (!name) return nullptr;
    const ExtensionRecord* records = extensionTable();
    for (uint32_t i = 0; i < kExtensionCount; ++i)
        if (strcmp(records[i].name, name) == 0) return &records[i];
    return nullptr;
}

uint8_t extIsEnabled(const GLContext* context, const char* name) {
    const ExtensionRecord* record = context ? extFindByName(name) : nullptr;
    return record ? context->extensions.enabled[record->index] : 0;
}

void extSetEnabled(ExtensionSet* set, const char* name, bool on) {
    if (const ExtensionRecord* record = extFindByName(name)) set->enabled[record->index] = on;
}

void extSetRange(ExtensionSet* set, uint32_t first, uint32_t last, bool on) {
    for (uint32_t i = first; i <= last && i < kExtensionCount; ++i) set->enabled[i] = on;
}
