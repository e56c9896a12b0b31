// Draws the editor as it opens, with the given settings, into a PNG file,
// without a display: the pictures of the editor in docs/.
//   tundrix-editor-shot OUT.png [ID=VALUE ...]
// Each value is read as a person types it, by the framework's one
// text-to-value rule (kick="909 Punch", pattern="Custom 16", step3=On).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Plugin.h"
#include "core/ValueText.h"
#include "editor/Canvas.h"
#include "editor/EditorView.h"
#include "editor/Layout.h"

namespace {

struct Values {
    std::vector<float> normalized;
};

float value(void* context, int32_t index) {
    return static_cast<Values*>(context)->normalized[static_cast<size_t>(index)];
}
uint32_t changeCount(void*) {
    return 0;
}
void gesture(void*, int32_t) {}
void perform(void*, int32_t, float) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [ID=VALUE ...]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<mpc::Plugin> plugin(mpc::createPlugin());
    Values values;
    for (const mpc::Parameter& parameter : plugin->params) {
        values.normalized.push_back(parameter.toNormalized(parameter.defaultValue));
    }
    for (int k = 2; k < argc; ++k) {
        const std::string setting = argv[k];
        const size_t equals = setting.find('=');
        bool taken = false;
        for (size_t i = 0; i < plugin->params.size() && equals != std::string::npos; ++i) {
            float plain = 0.0f;
            if (plugin->params[i].id == setting.substr(0, equals) &&
                mpc::personValueFromText(plugin->params[i], setting.substr(equals + 1), plain).empty()) {
                values.normalized[i] = plugin->params[i].toNormalized(plain);
                taken = true;
            }
        }
        if (!taken) {
            std::fprintf(stderr, "not a setting: %s\n", setting.c_str());
            return 2;
        }
    }
    const TundrixEditorHost host{&values, value, changeCount, gesture, perform, gesture, nullptr};
    tundrix::editor::EditorView view(host);
    tundrix::editor::Canvas canvas(tundrix::editor::kWidth, tundrix::editor::kHeight);
    view.draw(canvas);
    if (cairo_surface_write_to_png(canvas.surface(), argv[1]) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
