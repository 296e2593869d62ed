/*
 * Edits a draft of the column's format: the name lives in its text field, the symbol and decimals
 * in _symbol and _decimals. Each change ends in rebuild(), which refreshes the status and the
 * submit button, makes the chips and browser rows anew, places everything and repaints the
 * preview. Because rebuild() deletes the very widgets that were clicked, their handlers queue
 * their work instead of calling it directly. _submit closes the card with an AmountSpec, which
 * showAmountColumnDialog awaits and returns.
 */
#include "screens/tasklist/amount_column_dialog.h"

#include <QLineEdit>
#include <QPainter>

#include "screens/tasklist/column_dialog_parts.h"
#include "screens/tasklist/column_dialogs_model.h"
#include "tasks/amount_format.h"
#include "ui/controls.h"
#include "ui/pointer_event.h"
#include "ui/scroll_view.h"
#include "ui/text_field.h"
#include "ui/theme.h"

namespace {

constexpr int kPad = 22;
constexpr int kActions = 64;
constexpr int kTitleH = 60;
constexpr int kBrowserH = 260;

// The preview: a header with the name, symbol and total over two sample cells.
class AmountPreview : public ui::View {
 public:
  // Takes functions, not values, so each paint reads the dialog's current state and an update() is
  // enough to refresh it.
  AmountPreview(std::function<QString()> name, std::function<QString()> symbol, std::function<int()> decimals,
                QWidget* parent)
      : ui::View(parent),
        name_(std::move(name)),
        symbol_(std::move(symbol)),
        decimals_(std::move(decimals)) {}
  QStringList texts() const {
    // The header's total comes first and is the sum of the two cells after it: 1250 + 234.5 =
    // 1484.5. Changing one number means changing the others.
    const int d = decimals_();
    return {amount_format::formatAmount(d, 1484.5), amount_format::formatAmount(d, 1250),
            amount_format::formatAmount(d, 234.5)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ui::Theme::of(this).colors;
    const QStringList numbers = texts();
    QFont f = ui::fontOf(this, 11, QFont::Bold);
    p.setFont(f);
    p.setPen(ui::atOpacity(colors.onSurfaceVariant, 1));
    p.drawText(QRectF(0, 0, width(), 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("PREVIEW"));
    // The half pixel centres the 1 px outline on whole pixels, which keeps it sharp. The box
    // starts below the 18 px caption.
    const QRectF box(0.5, 22.5, width() - 1, height() - 23);
    p.setPen(QPen(ui::atOpacity(colors.onSurface, 0.14), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 10, 10);
    const double line = (box.height()) / 3;
    p.fillRect(QRectF(box.left() + 1, box.top() + 1, box.width() - 2, line - 1),
               ui::atOpacity(colors.primary, 0.07));
    f.setPixelSize(13);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const QFontMetrics m(f);
    // The header is filled from the right: the total, then the symbol if there is one. `right`
    // moves left past each, and the name is elided into whatever width remains.
    double right = box.right() - 12;
    const QString total = numbers[0];
    p.setPen(colors.onSurface);
    p.drawText(QRectF(right - m.horizontalAdvance(total), box.top(), m.horizontalAdvance(total), line),
               Qt::AlignVCenter, total);
    right -= m.horizontalAdvance(total) + 4;
    const QString symbol = symbol_();
    if (!symbol.isEmpty()) {
      p.drawText(QRectF(right - m.horizontalAdvance(symbol), box.top(), m.horizontalAdvance(symbol), line),
                 Qt::AlignVCenter, symbol);
      right -= m.horizontalAdvance(symbol) + 4;
    }
    const QString name = name_().trimmed();
    p.setPen(colors.primary);
    const double left = box.left() + 12;
    p.drawText(QRectF(left, box.top(), std::max(0.0, right - left), line), Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(name, Qt::ElideRight, int(std::max(0.0, right - left))));
    f.setWeight(QFont::Normal);
    p.setFont(f);
    const double bars[] = {72, 110};
    // Sample row i shows numbers[i + 1], as numbers[0] is the header's total, and sits one line
    // lower for the same reason.
    for (int i = 0; i < 2; ++i) {
      const double top = box.top() + line * (i + 1);
      p.fillRect(QRectF(box.left(), top, box.width(), 1), ui::atOpacity(colors.onSurface, 0.1));
      p.setPen(Qt::NoPen);
      p.setBrush(ui::atOpacity(colors.onSurface, 0.12));
      p.drawRoundedRect(QRectF(left, top + line / 2 - 4, bars[i], 8), 4, 4);
      p.setPen(colors.onSurface);
      p.drawText(QRectF(left, top, box.right() - 12 - left, line), Qt::AlignRight | Qt::AlignVCenter,
                 numbers[i + 1]);
    }
  }

 private:
  std::function<QString()> name_;
  std::function<QString()> symbol_;
  std::function<int()> decimals_;
};

QLineEdit* lineField(const QString& hint, QWidget* parent, const QWidget* themed) {
  auto* field = new QLineEdit(parent);
  field->setPlaceholderText(hint);
  field->setFrame(false);
  ui::styleEditor(field, themed);
  return field;
}

}  // namespace

// The draft values are read from ask_, since `ask` has been moved from by then. This relies on
// ask_ being declared before _symbol and _decimals in the class, as members are initialised in
// that order.
AmountColumnDialog::AmountColumnDialog(AmountColumnAsk ask, QWidget* parent)
    : ui::PopupCard(parent), ask_(std::move(ask)), _symbol(ask_.spec.symbol), _decimals(ask_.spec.decimals) {
  scroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, this);
  // The wheel scrolls; a mouse drag is the handles' and the fields' own.
  scroll_->setDragDevices({ui::PointerDevice::Touch});
  content_ = new QWidget;
  scroll_->setContent(content_);
  title_ = new ColumnDialogTitle(
      column_dialogs::kindGlyph(column_dialogs::colKindIcon({}, "number")),
      ask_.isNew ? QStringLiteral("New accounting column") : QStringLiteral("Accounting column"), this);
  // name_ is still null here. The functions look it up when they are called, so the preview's
  // texts must not be asked for until the field below exists.
  preview_ = new AmountPreview([this] { return name_->text(); }, [this] { return _symbol; },
                               [this] { return _decimals; }, content_);
  nameLabel_ = new DialogText(QStringLiteral("Name"), 12, QFont::Bold, DialogText::Role::Muted, content_);
  name_ = lineField(QStringLiteral("Optional, e.g. Budget"), content_, this);
  // Filled in before textChanged is connected; otherwise this would run rebuild() while most of
  // the widgets it uses are still null.
  name_->setText(ask_.spec.name);
  name_->setAccessibleName(QStringLiteral("Name"));
  QObject::connect(name_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  QObject::connect(name_, &QLineEdit::returnPressed, this, [this] { _submit(); });
  status_ = new DialogText({}, 12, QFont::Normal, DialogText::Role::Muted, content_);
  symbolLabel_ = new DialogText(QStringLiteral("Symbol"), 12, QFont::Bold, DialogText::Role::Muted, content_);
  browser_ = new QWidget(content_);
  search_ = lineField(QStringLiteral("Search, or type your own symbol"), browser_, this);
  search_->setAccessibleName(QStringLiteral("Search symbols"));
  QObject::connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  // Enter takes the typed text only when customSymbol accepts it; otherwise nothing happens and
  // the browser stays open.
  QObject::connect(search_, &QLineEdit::returnPressed, this, [this] {
    if (const auto custom = column_dialogs::customSymbol(search_->text())) _pick(*custom);
  });
  browserScroll_ = new ui::ScrollView(ui::ScrollAxis::Vertical, browser_);
  browserList_ = new QWidget;
  browserScroll_->setContent(browserList_);
  decimalsLabel_ =
      new DialogText(QStringLiteral("Decimal places"), 12, QFont::Bold, DialogText::Role::Muted, content_);
  cancel_ = new ui::Button(ui::Button::Variant::Text, QStringLiteral("Cancel"), {}, this);
  // Closes without a value, which the caller of showAmountColumnDialog gets as nullopt.
  cancel_->onPressed = [this] { close(); };
  submit_ = new ui::Button(ui::Button::Variant::Filled, QString(), {}, this);
  submit_->onPressed = [this] { _submit(); };
  // Comes last because it touches nearly every widget made above. It also makes the first chips
  // and gives the submit button its text.
  rebuild();
}

QSize AmountColumnDialog::sizeHint() const { return {kContentWidth + 2 * kPad, 720}; }

// Only true blocks submitting; both false and nullopt let it through, so compare the result with
// true and do not test it as a plain bool.
std::optional<bool> AmountColumnDialog::_match() const {
  return column_dialogs::amountNameMatch(ask_.isNew, name_->text(), ask_.existing);
}

void AmountColumnDialog::_pick(const QString& symbol) {
  _symbol = symbol;
  _browsing = false;
  // Clearing the field would emit textChanged and run a rebuild() of its own; with signals
  // blocked, only the one below runs.
  search_->blockSignals(true);
  search_->clear();
  search_->blockSignals(false);
  rebuild();
}

void AmountColumnDialog::_submit() {
  // Enter in the name field comes here without passing through the submit button, so disabling the
  // button is not enough and the check is repeated.
  if (_match() == true) return;
  const AmountSpec spec{name_->text().trimmed(), _symbol, _decimals};
  close(QVariant::fromValue(spec));
}

QStringList AmountColumnDialog::previewTexts() const {
  // The cast holds because the constructor puts nothing but an AmountPreview in preview_.
  return static_cast<AmountPreview*>(preview_)->texts();
}

QString AmountColumnDialog::statusText() const { return status_->text(); }

// Deletes and remakes the chips and browser rows, so it must not be called directly from one of
// their handlers. The text fields are kept, so typing in them can call it straight away and the
// cursor and focus survive.
void AmountColumnDialog::rebuild() {
  bool error = false;
  status_->setText(column_dialogs::amountStatus(ask_.isNew, name_->text(), ask_.existing, &error));
  status_->setRole(error ? DialogText::Role::Error : DialogText::Role::Muted);
  submit_->setText(column_dialogs::amountButton(ask_.isNew, name_->text(), ask_.existing));
  submit_->setEnabled(_match() != true);

  qDeleteAll(chips_);
  chips_.clear();
  const auto chip = [this](const QString& label, const QString& symbol, bool selected) {
    auto* c = new ui::Chip(label, content_);
    c->setSelected(selected);
    c->setAccessibleName(label);
    // _pick leads to rebuild(), which deletes this chip while its handler would still be running.
    // The queued call runs after the handler has returned, carries its own copy of the symbol, and
    // is dropped if the dialog is destroyed first.
    c->onChanged = [this, symbol](bool) {
      const QString s = symbol;
      QMetaObject::invokeMethod(
          this, [this, s] { _pick(s); }, Qt::QueuedConnection);
    };
    chips_.push_back(c);
    c->show();
  };
  chip(QStringLiteral("None"), QString(), _symbol.isEmpty());
  for (const QString& s : column_dialogs::quickSymbols()) chip(s, s, _symbol == s);
  // A symbol from the browser, or one typed by hand, gets a chip of its own, so that the current
  // choice still shows as selected when the browser is closed.
  if (!_symbol.isEmpty() && !column_dialogs::quickSymbols().contains(_symbol)) chip(_symbol, _symbol, true);
  auto* more = new ui::Chip(_browsing ? QStringLiteral("Less") : QStringLiteral("More"), content_);
  more->setAccessibleName(_browsing ? QStringLiteral("Less") : QStringLiteral("More"));
  more->onChanged = [this](bool) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          _browsing = !_browsing;
          if (!_browsing) {
            search_->blockSignals(true);
            search_->clear();
            search_->blockSignals(false);
          }
          rebuild();
        },
        Qt::QueuedConnection);
  };
  chips_.push_back(more);
  more->show();

  // browserItems_ holds every widget of the list and does the deleting. rows_ holds just the
  // buttons among them, so its pointers are already dead here and are cleared without a second
  // delete.
  qDeleteAll(browserItems_);
  browserItems_.clear();
  rows_.clear();
  browser_->setVisible(_browsing);
  if (_browsing) {
    int y = 0;
    // The same width place() gives browserScroll_: 380 - 16 = 364.
    const int w = kContentWidth - 16;
    for (const column_dialogs::BrowserRow& row : column_dialogs::browserRows(search_->text())) {
      QWidget* item = nullptr;
      int h = 34;
      using Kind = column_dialogs::BrowserRow::Kind;
      if (row.kind == Kind::Heading || row.kind == Kind::Empty) {
        auto* text = new DialogText(row.label, row.kind == Kind::Heading ? 11 : 13,
                                    row.kind == Kind::Heading ? QFont::Bold : QFont::Normal,
                                    DialogText::Role::Muted, browserList_);
        item = text;
        h = 24;
      } else {
        auto* button = new PlateButton(row.label, browserList_);
        button->glyph = row.symbol;
        // Only rows of the Symbol kind are marked as chosen; another kind of button stays unmarked
        // even if its symbol equals the current one.
        button->selected = row.kind == Kind::Symbol && row.symbol == _symbol;
        button->setAccessibleName(row.symbol);
        const QString symbol = row.symbol;
        button->onPressed = [this, symbol] {
          QMetaObject::invokeMethod(
              this, [this, symbol] { _pick(symbol); }, Qt::QueuedConnection);
        };
        rows_.push_back(button);
        item = button;
      }
      item->setGeometry(0, y, w, h);
      item->show();
      browserItems_.push_back(item);
      // Rows stack by their own heights: a heading and two buttons give 24 + 34 + 34 = 92, which
      // becomes the height the browser scrolls over.
      y += h;
    }
    browserList_->resize(w, y);
  }

  qDeleteAll(segments_);
  segments_.clear();
  for (int d : column_dialogs::decimalChoices()) {
    auto* c = new ui::Chip(column_dialogs::decimalsLabel(d), content_);
    c->setSelected(d == _decimals);
    c->setToolTip(column_dialogs::decimalsTooltip(d));
    c->setAccessibleName(column_dialogs::decimalsLabel(d));
    // Queued for the same reason as the symbol chips: rebuild() deletes this chip.
    c->onChanged = [this, d](bool) {
      QMetaObject::invokeMethod(
          this,
          [this, d] {
            _decimals = d;
            rebuild();
          },
          Qt::QueuedConnection);
    };
    segments_.push_back(c);
    c->show();
  }
  // Runs after the chips are made, because their size hints decide where the lines break and how
  // far down everything below them moves.
  place();
  preview_->update();
}

// Stacks the content from top to bottom, with `y` as the running offset. Only the chips' lines and
// the open browser vary in height.
void AmountColumnDialog::place() {
  const int w = kContentWidth;
  int y = 0;
  // 22 for the caption and its gap, then three lines of 34: 124 in all.
  preview_->setGeometry(0, y, w, 22 + 3 * 34);
  y += 22 + 3 * 34 + 14;
  nameLabel_->setGeometry(0, y, w, 18);
  y += 20;
  name_->setGeometry(0, y, w, 32);
  y += 34;
  status_->setGeometry(0, y, w, 18);
  y += 26;
  symbolLabel_->setGeometry(0, y, w, 18);
  y += 22;
  int x = 0;
  for (ui::Chip* c : chips_) {
    const QSize size = c->sizeHint();
    // Breaks the line when the chip would pass the right edge: at x 350, a chip 40 wide ends at
    // 390, beyond 380, and moves down. The x > 0 test keeps a chip wider than the whole line from
    // leaving an empty line above it.
    if (x > 0 && x + size.width() > w) {
      x = 0;
      y += size.height() + 6;
    }
    c->setGeometry(x, y, size.width(), size.height());
    x += size.width() + 6;
  }
  // Steps past the last line of chips, which the loop leaves `y` at the top of.
  y += (chips_.isEmpty() ? 0 : chips_.last()->height()) + 10;
  if (_browsing) {
    browser_->setGeometry(0, y, w, kBrowserH);
    search_->setGeometry(8, 6, w - 16, 32);
    browserScroll_->setGeometry(8, 44, w - 16, kBrowserH - 50);
    y += kBrowserH + 10;
  }
  decimalsLabel_->setGeometry(0, y, w, 18);
  y += 22;
  // The lower bound of 1 avoids dividing by zero when there are no choices. Four choices would get
  // 380 / 4 = 95 each, drawn 91 wide with a gap of 4.
  const int segment = w / int(std::max<qsizetype>(1, segments_.size()));
  for (int i = 0; i < segments_.size(); ++i) segments_[i]->setGeometry(i * segment, y, segment - 4, 34);
  y += 44;
  // The summed height is the content's full height, which the outer scroll view moves over when
  // the card is shorter.
  content_->resize(w, y);
}

void AmountColumnDialog::layoutChildren() {
  title_->setGeometry(kPad, 16, kContentWidth, 36);
  // The title and the buttons stay put and the content scrolls between them: at the full height of
  // 720 it gets 720 - 60 - 6 - 64 = 590. The lower bound keeps a very low card from giving a
  // negative height.
  scroll_->setGeometry(kPad, kTitleH + 6, kContentWidth, std::max(0, height() - kTitleH - 6 - kActions));
  const int y = height() - kActions + 14;
  submit_->setGeometry(width() - kPad - 140, y, 140, 36);
  // Ends 8 px left of the submit button: 240 - 92 - 140 = 8.
  cancel_->setGeometry(width() - kPad - 240, y, 92, 36);
}

namespace column_dialogs {

QCoro::Task<std::optional<AmountSpec>> showAmountColumnDialog(QWidget* context, AmountColumnAsk ask) {
  auto* dialog = new AmountColumnDialog(std::move(ask));
  const ui::RouteFuture closed = ui::openModalCard(context, dialog);
  const QRect window = context->window()->rect();
  // Leaves at least 16 px of the window free on each side. In a window 600 high the card gets 568
  // instead of 720, and its content scrolls.
  const QSize size = dialog->sizeHint().boundedTo(window.size() - QSize(32, 32));
  dialog->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  const QVariant value = co_await closed;
  // Cancelling leaves the value invalid; a value of another type also counts as no answer.
  if (!value.isValid() || !value.canConvert<AmountSpec>()) co_return std::nullopt;
  co_return value.value<AmountSpec>();
}

}  // namespace column_dialogs
