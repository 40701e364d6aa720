// Fixed texts of the engine used as keys, event names and permission states. Event names equal the
// suffixes of the frame notifications and window handlers that carry them.
#pragma once

inline constexpr const char* g_qnd_string_true = "true";
inline constexpr const char* g_qnd_string_false = "false";
inline constexpr const char* g_qnd_string_back = "back";
inline constexpr const char* g_qnd_string_backbutton = "backbutton";
inline constexpr const char* g_qnd_string_popover = "popover";
inline constexpr const char* g_qnd_string_close = "close";
inline constexpr const char* g_qnd_string_loaded = "loaded";
inline constexpr const char* g_qnd_string_loading = "loading";
inline constexpr const char* g_qnd_string_failed = "failed";
inline constexpr const char* g_qnd_string_show = "show";
inline constexpr const char* g_qnd_string_hide = "hide";
inline constexpr const char* g_qnd_string_titleUpdate = "titleUpdate";
inline constexpr const char* g_qnd_string_rendering = "rendering";
inline constexpr const char* g_qnd_string_rendered = "rendered";
inline constexpr const char* g_qnd_string_progresschange = "progressChanged";
inline constexpr const char* g_qnd_string_searchInputFocusChanged = "titleNViewSearchInputFocusChanged";
inline constexpr const char* g_qnd_string_authorized = "authorized";
inline constexpr const char* g_qnd_string_denied = "denied";
inline constexpr const char* g_qnd_string_undetermined = "undetermined";
inline constexpr const char* g_qnd_string_unknown = "unknown";
inline constexpr const char* g_qnd_string_unsupported = "unsupported";
// Keys of records that plug-ins answer.
inline constexpr const char* g_qnd_string_orientation = "orientation";
inline constexpr const char* g_qnd_string_width = "width";
inline constexpr const char* g_qnd_string_height = "height";
inline constexpr const char* g_qnd_string_type = "type";
inline constexpr const char* g_qnd_string_bps = "bps";
inline constexpr const char* g_qnd_string_filename = "filename";
inline constexpr const char* g_qnd_string_readyState = "readyState";
inline constexpr const char* g_qnd_string_status = "status";
inline constexpr const char* g_qnd_string_header = "header";
inline constexpr const char* g_qnd_string_statusText = "statusText";
inline constexpr const char* g_qnd_string_totalSize = "totalSize";
inline constexpr const char* g_qnd_string_responseText = "responseText";
inline constexpr const char* g_qnd_string_revSize = "revSize";
inline constexpr const char* g_qnd_string_error = "error";
