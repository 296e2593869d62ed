// The one theme object every control draws from: colours by role, a type
// scale and corner shapes. The themes of the application fill it; the neutral
// default here keeps every control usable before they do.
#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "ui/shape_border.h"

class QWidget;

namespace ui {

enum class Brightness { dark, light };

// A theme names every role; one that sets only a few takes the rest from the
// neutral theme of its brightness.
struct ColorRoles {
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor surface, onSurface, surfaceVariant, onSurfaceVariant, surfaceContainer;
  QColor background, onBackground;
  QColor outline, outlineVariant;
  QColor error, onError;
  QColor inverseSurface, inverseOnSurface;
  QColor scrim, shadow;
};

struct TextStyle {
  QString family;
  double pixelSize = 14;
  int weight = 400;         // CSS weight, 100..900
  double lineHeight = 1.4;  // times the size
  double letterSpacing = 0;
  QColor color;  // invalid: the surrounding text colour
  QFont font() const;
  // This style's family and letter spacing at another size in pixels and weight.
  QFont fontAt(double px, int weight) const;
};

struct TypeScale {
  TextStyle displayLarge, headlineMedium, headlineSmall, titleLarge, titleMedium, bodyLarge, bodyMedium,
      bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct Shapes {
  double small = 8;
  double medium = 12;
  double large = 16;
  double extraLarge = 28;
  double full = 999;  // a stadium
};

using ShapeRef = std::shared_ptr<const ShapeBorder>;

// A value a theme carries for the views that know its type.
class ThemeExtension {
 public:
  virtual ~ThemeExtension() = default;
};

// The look of a surface floating over the page: dialogs, sheets and menus.
// An invalid colour or no shape leaves the control's default:
// the surface-container colour with an outline-variant hairline, rounded by
// `radius`. With an elevation and a valid shadow colour the surface casts a
// soft shadow that far below it.
struct SurfaceStyle {
  QColor background;
  std::optional<double> elevation;
  QColor shadow;
  ShapeRef shape;
  double radius = 28;
  QMarginsF padding{24, 24, 24, 24};
  double width = 360;  // preferred; a menu's least width

  static SurfaceStyle sized(double radius, QMarginsF padding, double width) {
    SurfaceStyle s;
    s.radius = radius;
    s.padding = padding;
    s.width = width;
    return s;
  }
};

// Pressed and hovered overlays are the ink at `stateLayer` times the state's strength.
struct IconButtonStyle {
  QColor icon, disabledIcon, overlay;  // overlay: pressed and hovered
  QMarginsF padding{8, 8, 8, 8};
  QSizeF minimumSize{40, 40};
  double iconSize = 24;
  bool circular = true;
  double stateLayer = 0.12;
};

// Filled, text, outlined and elevated buttons; unset values keep the defaults.
struct ButtonStyle {
  QColor background, disabledBackground, foreground, disabledForeground, overlay;
  std::optional<TextStyle> label;
  std::optional<BorderSide> side;
  ShapeRef shape;                // none: rounded by `radius`
  std::optional<double> radius;  // none: a stadium
  double height = 40;
  double horizontalPadding = 24;
  double iconSize = 18;
  double iconGap = 8;  // beside the label, or under the icon when it stands above
  double stateLayer = 0.12;
  double minWidth = 0;
  // The padding after the content; none: `horizontalPadding` on both sides.
  std::optional<double> endPadding;
  // The content starts after the leading padding instead of standing centred.
  bool alignStart = false;
  // A label longer than its room fades out over its end instead of ending in "…".
  bool fadeOut = false;
  // The shape stands this far inside the button's edges; the rim is hit area only.
  QMarginsF inset;
  QString iconFamily;  // the font of a glyph icon; empty: the label's
  bool iconAbove = false;
  // A hard shadow of the shape, offset under it; invalid: none.
  QColor shadow;
  QPointF shadowOffset;
};

// The sizes of a button look that several views share; the colours stay with
// each button's state. Unset values are those of a plain button style.
struct ButtonLook {
  std::optional<double> radius{};  // none: a stadium
  double height = 40;
  double horizontalPadding = 24;
  std::optional<double> endPadding{};
  double iconSize = 18;
  double iconGap = 8;
  double stateLayer = 0.12;
  double minWidth = 0;
  QMarginsF inset{};
  // A button style in these sizes, its colours unset.
  ButtonStyle style() const;
};

// The button looks the program repeats, by role.
struct ButtonLooks {
  // The round icon buttons of headers, bars and floating islands.
  ButtonLook headerIcon{.height = 36, .horizontalPadding = 8, .iconSize = 20};
  // The bordered chips of the floating bars.
  ButtonLook barChip{.height = 34, .horizontalPadding = 7, .iconSize = 18, .iconGap = 4, .minWidth = 36};
  // The filled add button at a bar's end.
  ButtonLook barAdd{.height = 40, .horizontalPadding = 9, .iconSize = 22};
  // The icon actions of a selection bar.
  ButtonLook selectionAction{
      .height = 38, .horizontalPadding = 8.5, .iconSize = 21, .minWidth = 38, .inset = {3, 3, 3, 3}};
  // The labelled actions of sheets and dialogs, and their shorter secondary kind.
  ButtonLook sheetAction{
      .radius = 12, .height = 48, .horizontalPadding = 14, .iconSize = 18, .iconGap = 6, .stateLayer = 0.1};
  ButtonLook sheetActionCompact{
      .radius = 12, .height = 36, .horizontalPadding = 14, .iconSize = 18, .iconGap = 6, .stateLayer = 0.1};
  // The icon buttons in a dialog's title row.
  ButtonLook dialogIcon{.height = 40, .horizontalPadding = 10, .iconSize = 20, .stateLayer = 0.08};
  // The small close button of a floating panel.
  ButtonLook panelIcon{.height = 32, .horizontalPadding = 7, .iconSize = 18, .stateLayer = 0.08};
  // The icon tools of a window's toolbar.
  ButtonLook toolbarIcon{
      .height = 36, .horizontalPadding = 8, .iconSize = 20, .stateLayer = 0.08, .inset = {2, 2, 2, 2}};
  // The small tinted pill at a row's end, an icon before its label.
  ButtonLook rowPill{.height = 30, .horizontalPadding = 12, .endPadding = 16, .iconSize = 16, .iconGap = 4};
  // The tonal buttons of the drawer; a button without an icon pads its label wider.
  ButtonLook drawerAction{.height = 32, .horizontalPadding = 8, .iconSize = 16, .minWidth = 32};
  ButtonLook drawerText{.height = 32, .horizontalPadding = 14, .iconSize = 16, .minWidth = 32};
  // The small toggle beside a panel's slider, as the zoom lock.
  ButtonLook panelToggle{.height = 32, .horizontalPadding = 8, .iconSize = 16};
  // The tonal square tools beside a transcript and on a card.
  ButtonLook toolSquare{.radius = 10, .height = 38, .horizontalPadding = 9, .iconSize = 20};
  ButtonLook cardTool{.radius = 8, .height = 28, .horizontalPadding = 5, .iconSize = 18};
  // The stadium of a player's speed.
  ButtonLook playerPill{.radius = 14, .height = 28};
  // The round arrows at a pager's sides.
  ButtonLook pagerArrow{.height = 44, .horizontalPadding = 11, .iconSize = 22};
};

// Check boxes, switches and radio buttons. A check box or a radio button
// stands centred in a square of `controlSize`, `leading` from the left edge.
struct ToggleStyle {
  double controlSize = 24;
  double leading = 4;
  double checkBoxSize = 18;
  double checkBoxRadius = 2;  // a circle when the theme asks for circular check boxes
  QSizeF switchTrack{52, 32};
  double switchThumbOff = 16, switchThumbOn = 24;
  double radioRadius = 9, radioDot = 5;
  double strokeWidth = 2;
  double haloDiameter = 40;  // the state layer around the control
  double labelGap = 12;
  double height = 40;
  double stateLayer = 0.12;
};

struct ChipStyle {
  double height = 32;
  double horizontalPadding = 16;
  std::optional<double> radius;  // none: the theme's small shape
  double stateLayer = 0.12;
};

struct SliderStyle {
  double trackHeight = 4;
  double thumbRadius = 9;
  double focusHaloRadius = 18;
  double inset = 10;  // from each end to the track
  QSizeF size{200, 40};
};

struct ProgressStyle {
  double linearThickness = 4;
  QColor track;  // invalid: the surface variant
  double circularSize = 40;
  double circularStroke = 4;
  double linearWidth = 200;
};

// Text fields, text areas and drop-downs.
struct InputStyle {
  double radius = 4;
  double areaRadius = 8;
  QMarginsF fieldPadding{16, 20, 16, 4};  // the editor inside a field; the label sits in the top padding
  QMarginsF areaPadding{12, 8, 12, 8};
  double fieldHeight = 56;
  double dropDownHeight = 48;
  double arrowWidth = 40;  // a drop-down's arrow, at its right end
  double outlineWidth = 1, focusedOutlineWidth = 2;
};

// Toasts (snack bars). A floating toast keeps `inset` from its pane's edges.
struct ToastStyle {
  bool floating = false;
  bool swipeHorizontally = false;
  TextStyle content;
  QColor contentColor, background, actionColor;
  ShapeRef shape;  // none: rounded by `radius`
  double radius = 4;
  QMarginsF inset{15, 5, 15, 10};
  QMarginsF padding{16, 14, 8, 14};
  double minHeight = 48;
  double actionPadding = 8;  // each side of the action's label
  double actionGap = 8;      // between the content and the action
  double closeSize = 40;
};

struct Theme {
  bool dark = false;
  ColorRoles colors;
  TypeScale text;
  Shapes shapes;

  QString fontFamily = QStringLiteral("Inter");
  QColor pageBackground;  // behind every page; transparent lets the backdrop show
  QColor canvas;          // of surfaces without their own colour
  QColor divider;
  QColor icon;            // invalid: each control's default
  QColor scrollbarThumb;  // invalid: the on-surface colour
  IconButtonStyle iconButton;
  SurfaceStyle dialog;
  SurfaceStyle bottomSheet = SurfaceStyle::sized(16, {16, 16, 16, 16}, 360);
  SurfaceStyle popupMenu = SurfaceStyle::sized(8, {4, 8, 4, 8}, 112);
  SurfaceStyle menu = SurfaceStyle::sized(8, {4, 8, 4, 8}, 112);
  QColor dragHandle;  // invalid: sheets show no handle
  ButtonStyle filledButton, textButton, outlinedButton, elevatedButton;
  ButtonLooks looks;
  ToggleStyle toggle;
  ChipStyle chip;
  SliderStyle slider;
  ProgressStyle progress;
  InputStyle input;
  bool circularFab = false;
  bool circularCheckBox = false;
  ToastStyle toast;
  double disabledOpacity = 0.38;  // disabled controls draw their colours at this opacity
  double focusRingWidth = 2;
  std::vector<std::shared_ptr<const ThemeExtension>> extensions;

  Brightness brightness() const { return dark ? Brightness::dark : Brightness::light; }
  // The carried extension of type T, or none.
  template <typename T>
  const T* extension() const {
    for (const auto& e : extensions)
      if (const auto* found = dynamic_cast<const T*>(e.get())) return found;
    return nullptr;
  }

  static std::shared_ptr<const Theme> neutralLight();
  static std::shared_ptr<const Theme> neutralDark();
  // The theme provided nearest above `widget`, or the neutral light one.
  static const Theme& of(const QWidget* widget);
  // Makes `owner` provide `theme` to everything below it.
  static void provide(QWidget* owner, std::shared_ptr<const Theme> theme);
};

// The family of the theme nearest above `widget` at a size in pixels (rounded, at least 1) and a weight,
// with no letter spacing; for texts that no role of the type scale sets.
QFont fontOf(const QWidget* widget, double px, int weight = QFont::Normal);

// The theme between `a` (at 0) and `b` (at 1), as a theme change shows it: the colour roles and the
// page, canvas, divider, icon and scrollbar colours blend; everything else is `b`'s.
std::shared_ptr<const Theme> lerpTheme(const Theme& a, const Theme& b, double t);

// `color` with its opacity multiplied by `factor`.
QColor withOpacity(QColor color, double factor);
// `color` with its opacity replaced by `opacity`, in eight bits.
QColor atOpacity(QColor color, double opacity);
// `color` with its opacity replaced by `alpha`, kept in QColor's sixteen bits.
QColor withAlpha(QColor color, double alpha);
// `top` composed over `bottom` (source over).
QColor alphaBlend(const QColor& top, const QColor& bottom);
// From `a` at 0 to `b` at 1, channel by channel, alpha included, in QColor's sixteen bits (lerpColor
// rounds to eight).
QColor mix(const QColor& a, const QColor& b, double t);
// The colour a style sets, else the theme's role.
QColor orRole(const QColor& set, const QColor& role);
// The ink of secondary text: onSurfaceVariant, or onSurface where the theme leaves it unset.
QColor variantInk(const ColorRoles& colors);

}  // namespace ui
