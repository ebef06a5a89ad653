#pragma once
// The conference-started notification as a toast XML document: built from the title and the line,
// and read back the way the toast platform reads it.
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.hpp"

namespace zc {

// The document text: <toast duration="short"><visual><binding template="..."><text id="1">...
struct ToastDocument {
    std::string xml;
};

// The two texts of the document, unescaped.
struct ToastTexts {
    std::string title;
    std::string line;
};

// & < > " ' LF CR as entities; everything else, guillemets included, unchanged.
std::string xml_escape(std::string_view text);

// "ToastGeneric" from Windows major version 7 on and where there is no Windows; "ToastText04" below 7.
std::string_view toast_template_for(std::optional<unsigned> windows_major);

// The running system's Windows major version; none here.
std::optional<unsigned> running_windows_major();

// "Конференция «" + room + "» началась" and "Организатор: " + organizer. Noncharacters in the names
// become U+FFFD: XML refuses U+FFFE and U+FFFF, D-Bus every one of them, and the notification
// would be lost.
ToastTexts conference_toast_texts(std::string_view room, std::string_view organizer);

ToastDocument build_toast_document(const ToastTexts& texts, std::string_view template_name);

// Parses the document as XML (characters XML does not allow are refused, as the platform refuses them)
// and takes the texts with id 1 and 2 of its binding.
Result<ToastTexts> read_toast_document(std::string_view xml);

}  // namespace zc
