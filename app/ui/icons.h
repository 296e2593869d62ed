// The icon set: the glyphs the program draws from an icon font, by name, in the shipped Material Icons
// Outlined face (the npm package `material-icons`, copied by the build to data/assets/fonts).
#pragma once

#include <QChar>
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringView>

class QPainter;
class QPainterPath;

namespace icons {

// The icon font's family, added to the font database on first use. When its file is missing the family
// is still named, and Qt shows its fallback for the glyphs.
QString family();
// The icon font at a pixel size.
QFont font(double pixels);
// One glyph as a string, to draw or to hand to a button.
inline QString text(char16_t glyph) { return QString(QChar(glyph)); }
// Whether a text is one glyph of the icon set, which lies in the private use area, to draw from font().
inline bool isGlyph(const QString& text) {
  return text.size() == 1 && text.front().category() == QChar::Other_PrivateUse;
}
// Draws one glyph centred in the box, as tall as the box's shorter side, in the colour.
void paint(QPainter& painter, char16_t glyph, const QRectF& box, const QColor& color);
// A shape drawn on a 24-unit grid scaled to the box, filled and stroked 2 units wide with round ends
// and joins, in the colour.
void paintPath(QPainter& painter, const QPainterPath& path, const QRectF& box, const QColor& color);
// The pushed-in pin, which the face has only as an outline, painted as paintPath paints.
void paintPinFilled(QPainter& painter, const QRectF& box, const QColor& color);

// Navigation and chrome
constexpr char16_t back = 0xE5CB;     // chevron_left
constexpr char16_t forward = 0xE5CC;  // chevron_right
constexpr char16_t expandMore = 0xE5CF;
constexpr char16_t expandLess = 0xE5CE;
constexpr char16_t close = 0xE5CD;
constexpr char16_t menu = 0xE5D2;
constexpr char16_t more = 0xE5D3;  // more_horiz
constexpr char16_t check = 0xE5CA;
constexpr char16_t checkCircle = 0xE86C;
constexpr char16_t add = 0xE145;
constexpr char16_t lock = 0xE897;
constexpr char16_t lockOpen = 0xE898;
constexpr char16_t settings = 0xE8B8;
constexpr char16_t info = 0xE88E;
constexpr char16_t attach = 0xE226;    // attach_file
constexpr char16_t grid = 0xE9B0;      // grid_view
constexpr char16_t move = 0xE89F;      // open_with
constexpr char16_t fullSize = 0xF1CE;  // open_in_full
constexpr char16_t search = 0xE8B6;
constexpr char16_t arrowUp = 0xE5D8;          // arrow_upward
constexpr char16_t arrowDown = 0xE5DB;        // arrow_downward
constexpr char16_t splitSideBySide = 0xE949;  // vertical_split
constexpr char16_t splitTopBottom = 0xE947;   // horizontal_split
constexpr char16_t locate = 0xE55C;           // my_location
constexpr char16_t place = 0xE55F;
constexpr char16_t sparkles = 0xE65F;  // auto_awesome
constexpr char16_t warning = 0xE002;
constexpr char16_t cloudOff = 0xE2C1;
constexpr char16_t checkBox = 0xE834;
constexpr char16_t checkBoxBlank = 0xE835;  // check_box_outline_blank
constexpr char16_t error = 0xE000;
constexpr char16_t home = 0xE88A;
constexpr char16_t history = 0xE889;
constexpr char16_t visible = 0xE8F4;  // visibility
constexpr char16_t minus = 0xE15B;    // remove

constexpr char16_t sync = 0xE627;
constexpr char16_t syncOff = 0xE628;  // sync_disabled
constexpr char16_t bell = 0xE7F5;     // notifications_none
constexpr char16_t sort = 0xE164;
constexpr char16_t person = 0xE7FD;
constexpr char16_t shield = 0xE9E0;
constexpr char16_t clock = 0xE8B5;    // schedule
constexpr char16_t wheel = 0xE8ED;    // view_day
constexpr char16_t sun = 0xE518;      // light_mode
constexpr char16_t addTime = 0xEA5D;  // more_time
constexpr char16_t repeat = 0xE040;
constexpr char16_t calendar = 0xE935;   // calendar_today
constexpr char16_t dateRange = 0xE916;  // date_range
constexpr char16_t cake = 0xE7E9;
constexpr char16_t group = 0xE7EF;
constexpr char16_t videoCall = 0xE04B;    // videocam
constexpr char16_t syncProblem = 0xE629;  // sync_problem
constexpr char16_t archive = 0xE149;
constexpr char16_t unarchive = 0xE169;
constexpr char16_t cloud = 0xE2BD;
constexpr char16_t cloudDownload = 0xE2C0;
constexpr char16_t share = 0xE80D;
constexpr char16_t restore = 0xE8B3;
constexpr char16_t newFolder = 0xE2CC;     // create_new_folder
constexpr char16_t upload = 0xE2C3;        // cloud_upload
constexpr char16_t moreVertical = 0xE5D4;  // more_vert
constexpr char16_t eventBusy = 0xE615;
constexpr char16_t eventNote = 0xE616;
constexpr char16_t mailRead = 0xF18C;    // mark_email_read
constexpr char16_t mailUnread = 0xF18A;  // mark_email_unread
constexpr char16_t tune = 0xE429;
constexpr char16_t lineSpacing = 0xE240;  // format_line_spacing
constexpr char16_t rocket = 0xEB9B;       // rocket_launch

// The kinds of a task list's columns
constexpr char16_t subject = 0xE8D2;
constexpr char16_t event = 0xE878;
constexpr char16_t flag = 0xE153;
constexpr char16_t donutLarge = 0xE917;  // donut_large
constexpr char16_t speed = 0xE9E4;
constexpr char16_t hash = 0xEAC7;         // numbers
constexpr char16_t oneTwoThree = 0xEB8D;  // 123

// Playback
constexpr char16_t play = 0xE037;  // play_arrow
constexpr char16_t pause = 0xE034;
constexpr char16_t stop = 0xE047;
constexpr char16_t replay10 = 0xE059;
constexpr char16_t forward10 = 0xE056;
constexpr char16_t equalizer = 0xE01D;
constexpr char16_t openInNew = 0xE89E;
constexpr char16_t textLines = 0xE26C;  // notes

// Sharing
constexpr char16_t personAdd = 0xE7FE;
constexpr char16_t people = 0xE7FB;
constexpr char16_t globe = 0xE80B;  // public
constexpr char16_t link = 0xE157;
constexpr char16_t unlink = 0xE16F;   // link_off
constexpr char16_t signOut = 0xE9BA;  // logout
constexpr char16_t merge = 0xEB98;
constexpr char16_t sharedFolder = 0xE2C9;  // folder_shared
constexpr char16_t inbox = 0xE156;

// Editing
constexpr char16_t copy = 0xE14D;
constexpr char16_t cut = 0xE14E;
constexpr char16_t paste = 0xE14F;
constexpr char16_t remove = 0xE872;     // delete
constexpr char16_t duplicate = 0xE02E;  // library_add
constexpr char16_t selectAll = 0xE162;
constexpr char16_t undo = 0xE166;
constexpr char16_t redo = 0xE15A;
constexpr char16_t rotateLeft = 0xE419;
constexpr char16_t rotateRight = 0xE41A;
constexpr char16_t flip = 0xE3E8;
constexpr char16_t swapHorizontal = 0xE8D4;
constexpr char16_t swapVertical = 0xE8D5;
constexpr char16_t toFront = 0xE883;  // flip_to_front
constexpr char16_t toBack = 0xE882;   // flip_to_back
constexpr char16_t crop = 0xE3BE;
constexpr char16_t unpin = 0xF10D;  // push_pin
constexpr char16_t pin = 0xF10D;    // push_pin
constexpr char16_t edit = 0xE3C9;

// Pages and documents
constexpr char16_t note = 0xF1FC;      // sticky_note_2
constexpr char16_t taskList = 0xE6B1;  // checklist
constexpr char16_t cards = 0xE41D;     // style
constexpr char16_t folder = 0xE2C7;
constexpr char16_t pdf = 0xE415;   // picture_as_pdf
constexpr char16_t file = 0xE24D;  // insert_drive_file
constexpr char16_t image = 0xE3F4;
constexpr char16_t mic = 0xE029;
constexpr char16_t singlePage = 0xE3C5;  // crop_portrait
constexpr char16_t twoPages = 0xEA19;    // menu_book
constexpr char16_t portrait = 0xE3C5;    // crop_portrait
constexpr char16_t landscape = 0xE3C3;   // crop_landscape
constexpr char16_t pageSetup = 0xEF42;   // article
constexpr char16_t noteAdd = 0xE89C;
constexpr char16_t download = 0xE2C4;  // file_download
constexpr char16_t bookmark = 0xE867;  // bookmark_border
constexpr char16_t bookmarkAdd = 0xE598;
constexpr char16_t bookmarkRemove = 0xE59A;
constexpr char16_t school = 0xE80C;
constexpr char16_t voice = 0xE91F;  // record_voice_over
constexpr char16_t lightbulb = 0xE0F0;
constexpr char16_t menuBook = 0xEA19;
constexpr char16_t layers = 0xE53B;
// The glyph of a document kind: the checklist, the card stack, the folder, the pen, else the note.
char16_t ofKind(QStringView kind);

// Pens, shapes and input
constexpr char16_t pen = 0xE746;     // draw
constexpr char16_t tools = 0xE3AE;   // brush
constexpr char16_t finger = 0xE913;  // touch_app
constexpr char16_t gesture = 0xE155;
constexpr char16_t lasso = 0xEF52;      // highlight_alt
constexpr char16_t shapes = 0xE574;     // category
constexpr char16_t line = 0xF108;       // horizontal_rule
constexpr char16_t rectangle = 0xE3C6;  // crop_square
constexpr char16_t ellipse = 0xEF4A;    // circle
constexpr char16_t triangle = 0xE86B;   // change_history
constexpr char16_t diamond = 0xEAD5;
constexpr char16_t star = 0xE83A;        // star_border
constexpr char16_t starFilled = 0xE838;  // star
constexpr char16_t arrow = 0xF1E1;       // north_east
constexpr char16_t arrowForward = 0xE5C8;
constexpr char16_t arrowBack = 0xE5C4;
constexpr char16_t neaten = 0xE663;       // auto_fix_high
constexpr char16_t eraser = 0xE664;       // auto_fix_normal
constexpr char16_t pixelEraser = 0xE3EA;  // grain
constexpr char16_t scrollAlong = 0xEB51;  // swipe_vertical

// Text
constexpr char16_t handwritingToText = 0xE262;  // text_fields
constexpr char16_t textBox = 0xE165;            // text_format
constexpr char16_t bold = 0xE238;
constexpr char16_t italic = 0xE23F;
constexpr char16_t underline = 0xE249;
constexpr char16_t textColour = 0xE23C;
constexpr char16_t highlight = 0xE22B;   // border_color
constexpr char16_t heading = 0xE264;     // title
constexpr char16_t subheading = 0xE261;  // short_text
constexpr char16_t textSize = 0xE245;    // format_size
constexpr char16_t bullets = 0xE241;
constexpr char16_t numbers = 0xE242;
constexpr char16_t clearFormat = 0xE239;
constexpr char16_t palette = 0xE40A;
constexpr char16_t noColour = 0xE14B;  // block

}  // namespace icons
