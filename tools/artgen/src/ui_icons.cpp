/*
 * Returns three fixed icons as complete SVG documents. They share one opening tag and are painted
 * in white.
 */
#include "ui_icons.hpp"

namespace artgen {

// Opens a 24 by 24 document whose viewBox matches, so path coordinates are plain pixels at natural
// size. It leaves the svg element open, and each function must end its string with the closing
// tag.
static const char* kHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">";

std::string clash_icon_svg() {
    return std::string(kHead) +
           "<path fill=\"#fff\" d=\"M3.2 2.5 L7.6 2.9 L15.6 10.9 L13.9 12.6 L5.9 4.6 Z M20.8 2.5 L21.2 6.9 L15.1 13 L13.4 11.3 Z"
           "M12 8.6 L17.8 10.4 L17.8 14.6 C17.8 17.9 15.3 20.3 12 21.6 C8.7 20.3 6.2 17.9 6.2 14.6 L6.2 10.4 Z"
           "M4.3 15.3 L8.7 19.7 L7.3 21.1 L5.9 19.7 L3.9 21.7 L2.3 20.1 L4.3 18.1 L2.9 16.7 Z"
           "M19.7 15.3 L21.1 16.7 L19.7 18.1 L21.7 20.1 L20.1 21.7 L18.1 19.7 L16.7 21.1 L15.3 19.7 Z\"/>"
           "<path fill=\"#000\" fill-opacity=\"0\" d=\"M0 0h24v24H0z\"/></svg>\n";
}

std::string crown_icon_svg() {
    return std::string(kHead) +
           "<path fill=\"#fff\" d=\"M2.5 7.5 L7.4 11.3 L12 4 L16.6 11.3 L21.5 7.5 L19.6 17.2 L4.4 17.2 Z\"/>"
           "<path fill=\"#fff\" d=\"M4.6 18.6 L19.4 18.6 L19.4 20.6 L4.6 20.6 Z\"/>"
           "<circle fill=\"#fff\" cx=\"2.5\" cy=\"6.6\" r=\"1.6\"/><circle fill=\"#fff\" cx=\"12\" cy=\"3.1\" r=\"1.6\"/>"
           "<circle fill=\"#fff\" cx=\"21.5\" cy=\"6.6\" r=\"1.6\"/></svg>\n";
}

std::string lock_icon_svg() {
    // Body, shackle opening and keyhole are subpaths of one path. The evenodd rule turns the two
    // inner outlines into holes whichever way they are drawn; as separate white shapes they would
    // disappear into the body.
    return std::string(kHead) +
           "<path fill=\"#fff\" fill-rule=\"evenodd\" d=\"M7 10 L7 7.2 C7 4.4 9.2 2.2 12 2.2 C14.8 2.2 17 4.4 17 7.2 L17 10 "
           "L18.2 10 C19.2 10 20 10.8 20 11.8 L20 20.2 C20 21.2 19.2 22 18.2 22 L5.8 22 C4.8 22 4 21.2 4 20.2 L4 11.8 "
           "C4 10.8 4.8 10 5.8 10 Z M9.4 10 L14.6 10 L14.6 7.2 C14.6 5.8 13.4 4.6 12 4.6 C10.6 4.6 9.4 5.8 9.4 7.2 Z "
           "M12 13.4 C11 13.4 10.3 14.1 10.3 15.1 C10.3 15.8 10.7 16.4 11.2 16.6 L11.2 18.8 L12.8 18.8 L12.8 16.6 "
           "C13.3 16.4 13.7 15.8 13.7 15.1 C13.7 14.1 13 13.4 12 13.4 Z\"/></svg>\n";
}

}  // namespace artgen
