/*
 * Rebuilds the caption label on update from the sounds playing now. It collects the distinct texts
 * of audible sources, keeps the last maxLines of them and joins those with line breaks.
 */
#include "flow/captions.h"

#include <algorithm>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/services.h"
#include "platform/core/ui.h"
#include "platform/services/settings.h"

namespace nn::game {

bool CaptionLine::captionsOn() const {
    return services().settings.captions;
}

void CaptionLine::update() {
    auto* label = object().get<platform::Label>();
    if (!label) return;
    // These pointers refer to text owned by the captions, so they are used only within this call.
    std::vector<const std::string*> lines;
    if (captionsOn()) {
        for (const platform::SoundSource* s : engine().audio().playing()) {
            // A sound nobody can hear has nothing to caption.
            if (!s->audible()) continue;
            const auto* caption = s->object().get<SoundCaption>();
            if (!caption || caption->text.empty()) continue;
            if (std::find_if(lines.begin(), lines.end(),
                             [&](const std::string* l) { return *l == caption->text; }) == lines.end())
                lines.push_back(&caption->text);
        }
    }
    // A negative maxLines counts as 0, which leaves the label empty.
    std::size_t keep = static_cast<std::size_t>(std::max(maxLines, 0));
    // With three captions and maxLines 2, first is 1, so the earliest one drops out.
    std::size_t first = lines.size() > keep ? lines.size() - keep : 0;
    std::string text;
    for (std::size_t i = first; i < lines.size(); ++i)
        text += (text.empty() ? "" : "\n") + *lines[i];
    if (label->text != text) label->text = text;
}

} // namespace nn::game
