// The mesh loader's seam for material files: one loadMaterialFile per material,
// its messages collected as lines for the caller to show.
#include <string>
#include <vector>

#include "frame/messages.h"
#include "render/material_file.h"
#include "render/render_system.h"

namespace {

class LineCollector : public MessageOutputInterface {
public:
    explicit LineCollector(std::vector<std::string>* lines) : lines_(lines) {}
    void output(const char* text) override {
        if (lines_) lines_->emplace_back(text ? text : "");
    }

private:
    std::vector<std::string>* lines_;
};

}  // namespace

MaterialFileLoader materialFileLoaderFor(RenderSystem& renderSystem) {
    RenderSystem* rs = &renderSystem;
    return [rs](const std::string& fullPath, std::vector<std::string>* messages) -> MaterialData* {
        LineCollector sink(messages);
        MaterialData* material = nullptr;
        loadMaterialFile(&sink, material, *rs, fullPath.c_str());
        return material;
    };
}
