#pragma once
// A dialog service for tests: it records every dialog the code under test
// opens and answers from scripts. A dialog with no answer left is closed the
// way a user closes it: a message box without a button (Cancel where it has
// one), the input query and the colour chooser cancelled.
#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ScriptedDialogs : public platform::DialogService {
public:
    struct InputAnswer {
        bool ok = true;
        std::string text;
    };
    struct InputCall {
        std::string caption;
        std::string prompt;
        std::string value; // the text offered in the edit
    };
    struct ColorCall {
        platform::TColor color;
        platform::TColorDialogOptions options;
        std::vector<std::string> customColors;
    };

    void ShowError(const std::string& message) override {
        messages.push_back(message);
        if (whileOpen)
            whileOpen();
    }

    std::optional<platform::TMsgDlgBtn> MessageDlg(const platform::TMessageRequest& request) override {
        boxes.push_back(request);
        if (!boxAnswers.empty()) {
            const auto answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        if (request.Buttons.Contains(platform::TMsgDlgBtn::Cancel))
            return platform::TMsgDlgBtn::Cancel;
        return std::nullopt;
    }

    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        inputs.push_back({caption, prompt, value});
        if (inputAnswers.empty())
            return false;
        const InputAnswer answer = inputAnswers.front();
        inputAnswers.pop_front();
        if (answer.ok)
            value = answer.text.substr(0, 255); // the edit takes no more
        return answer.ok;
    }

    bool ExecuteColorDialog(platform::TColorDialog& dialog) override {
        colors.push_back({dialog.Color, dialog.Options, dialog.CustomColors});
        if (colorAnswers.empty())
            return false;
        const std::optional<platform::TColor> answer = colorAnswers.front();
        colorAnswers.pop_front();
        if (answer)
            dialog.Color = *answer;
        return answer.has_value();
    }

    // Error boxes of the standard exception handler, in order.
    std::vector<std::string> messages;
    // Runs while an error "box" is open, to fail again from inside it.
    std::function<void()> whileOpen;

    std::vector<platform::TMessageRequest> boxes;
    std::deque<std::optional<platform::TMsgDlgBtn>> boxAnswers;
    std::vector<InputCall> inputs;
    std::deque<InputAnswer> inputAnswers;
    std::vector<ColorCall> colors;
    // nullopt: the chooser is cancelled.
    std::deque<std::optional<platform::TColor>> colorAnswers;
};

} // namespace test_support
