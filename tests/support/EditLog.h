// What a host hears of an editor's edits through the instrument's callbacks, one word per call:
// b begin, c changed, e end, followed by the parameter's name; a run of changes of one
// parameter is one word.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "plugin/PluginInterface.h"

namespace tinelo {

class EditLog {
public:
    using Namer = std::function<std::string(std::int32_t index)>;

    // Takes the instrument's edit and change callbacks; names parameters by their index
    // unless told otherwise.
    explicit EditLog(PluginInterface& plugin, Namer name = nullptr) : name(std::move(name)) {
        plugin.setHostCallback(HOST_BEGIN_EDIT, heard<'b'>, this);
        plugin.setHostCallback(HOST_PARAMETER_CHANGED, heard<'c'>, this);
        plugin.setHostCallback(HOST_END_EDIT, heard<'e'>, this);
    }
    EditLog(const EditLog&) = delete;
    EditLog& operator=(const EditLog&) = delete;

    // Also for a test's own marks between calls.
    void add(char kind, std::int32_t index) {
        const std::string word = kind + (name ? name(index) : std::to_string(index));
        if (kind == 'c' && word == last)
            return;
        text += (text.empty() ? "" : " ") + word;
        last = word;
    }
    // What was heard since the last take.
    std::string take() {
        last.clear();
        return std::exchange(text, std::string());
    }

private:
    template <char Kind>
    static std::int32_t heard(PluginInterface*, void* context, const char*, void* data,
                              std::int32_t size, std::int32_t) {
        std::int32_t index = -1;
        if (data && size >= 4)
            std::memcpy(&index, data, 4);
        static_cast<EditLog*>(context)->add(Kind, index);
        return 1;
    }

    Namer name;
    std::string text, last;
};

} // namespace tinelo
