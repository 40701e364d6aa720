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
// Push and share: event types, message and option keys, permission states.
inline constexpr const char* g_qnd_string_receive = "receive";
inline constexpr const char* g_qnd_string_click = "click";
inline constexpr const char* g_qnd_string_id = "id";
inline constexpr const char* g_qnd_string_title = "title";
inline constexpr const char* g_qnd_string_content = "content";
inline constexpr const char* g_qnd_string_payload = "payload";
inline constexpr const char* g_qnd_string_aps = "aps";
inline constexpr const char* g_qnd_string_alert = "alert";
inline constexpr const char* g_qnd_string_body = "body";
inline constexpr const char* g_qnd_string_kivpush_version = "kivpush_version";
inline constexpr const char* g_qnd_string_kivpush_data = "kivpush_data";
inline constexpr const char* g_qnd_string_adpushaction = "adpushaction";
inline constexpr const char* g_qnd_string_empty = "";
inline constexpr const char* g_qnd_string_token = "token";
inline constexpr const char* g_qnd_string_delay = "delay";
inline constexpr const char* g_qnd_string_system = "system";
inline constexpr const char* g_qnd_string_none = "none";
// The default-sound value of scan options, and the suffix of saved scan frames.
inline constexpr const char* g_qnd_string_default = "default";
inline constexpr const char* g_qnd_string_jpg = "jpg";
inline constexpr const char* g_qnd_string_url = "url";
inline constexpr const char* g_qnd_string_appid = "appid";
inline constexpr const char* g_qnd_string_href = "href";
inline constexpr const char* g_qnd_string_description = "description";
inline constexpr const char* g_qnd_string_notDetermined = "notDetermined";
// Status-bar styles and the shortcut options' keys.
inline constexpr const char* g_qnd_string_light = "light";
inline constexpr const char* g_qnd_string_dark = "dark";
inline constexpr const char* g_qnd_string_stream = "stream";
inline constexpr const char* g_qnd_string_name = "name";
inline constexpr const char* g_qnd_string_icon = "icon";
inline constexpr const char* g_qnd_string_kivad_pushAlert_enable = "kivad_pushAlert_enable";
// Window events and the window descriptor's keys.
inline constexpr const char* g_qnd_string_popGesture = "popGesture";
inline constexpr const char* g_qnd_string_maskClick = "maskClick";
inline constexpr const char* g_qnd_string_recovery = "recovery";
inline constexpr const char* g_qnd_string_slideBounce = "slideBounce";
inline constexpr const char* g_qnd_string_selectchanged = "selectchanged";
inline constexpr const char* g_qnd_string_resize = "resize";
inline constexpr const char* g_qnd_string_pullToRefresh = "pullToRefresh";
inline constexpr const char* g_qnd_string_searchInputChanged = "titleNViewSearchInputChanged";
inline constexpr const char* g_qnd_string_searchInputConfirmed = "titleNViewSearchInputConfirmed";
inline constexpr const char* g_qnd_string_searchInputClicked = "titleNViewSearchInputClicked";
inline constexpr const char* g_qnd_string_extras = "extras";
inline constexpr const char* g_qnd_string_uuid = "uuid";
// Dialogs: option keys and values that pages pass to the native dialogs.
inline constexpr const char* g_qnd_string_center = "center";
inline constexpr const char* g_qnd_string_top = "top";
inline constexpr const char* g_qnd_string_bottom = "bottom";
inline constexpr const char* g_qnd_string_left = "left";
inline constexpr const char* g_qnd_string_right = "right";
inline constexpr const char* g_qnd_string_cancel = "cancel";
inline constexpr const char* g_qnd_string_style = "style";
inline constexpr const char* g_qnd_string_message = "message";
inline constexpr const char* g_qnd_string_index = "index";
inline constexpr const char* g_qnd_string_duration = "duration";
inline constexpr const char* g_qnd_string_long = "long";
inline constexpr const char* g_qnd_string_align = "align";
inline constexpr const char* g_qnd_string_background = "background";
inline constexpr const char* g_qnd_string_baseURL = "baseURL";
// Drawing views: draw items, text styles and view transitions.
inline constexpr const char* g_qnd_string_tag = "tag";
inline constexpr const char* g_qnd_string_position = "position";
inline constexpr const char* g_qnd_string_static = "static";
inline constexpr const char* g_qnd_string_src = "src";
inline constexpr const char* g_qnd_string_color = "color";
inline constexpr const char* g_qnd_string_text = "text";
inline constexpr const char* g_qnd_string_fontSrc = "fontSrc";
inline constexpr const char* g_qnd_string_family = "family";
inline constexpr const char* g_qnd_string_styles = "styles";
inline constexpr const char* g_qnd_string_slide_in_right = "slide-in-right";
inline constexpr const char* g_qnd_string_slide_out_right = "slide-out-right";
// Window style keys and the animation answer's target.
inline constexpr const char* g_qnd_string_margin = "margin";
inline constexpr const char* g_qnd_string_opacity = "opacity";
inline constexpr const char* g_qnd_string_dock = "dock";
inline constexpr const char* g_qnd_string_target = "target";
