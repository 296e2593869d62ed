/*
 * Shows the cards from which a user picks what to create, and turns a picked PDF into a sketchpad.
 * One static table supplies titles, subtitles and tints to the rows of both cards and to the
 * public lookups. A pressed row closes its card with a kind string; the awaiting coroutine
 * receives it as a QVariant and returns it, or nullopt when the value is invalid. The cards create
 * nothing themselves: the caller acts on the string, in which "sketchpad-pdf" stands for the PDF
 * button. The PDF import is a separate path: pick a file, ask about an embedded sketchpad if there
 * is one, then restore or create, with failures told in a toast.
 */
#include "screens/home/create_sheet.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>
#include <QtWidgets/QGraphicsEffect>
#include <tuple>

#include "audio/audio_tools_io.h"
#include "base/doc_kinds.h"
#include "base/uncaught.h"
#include "kit/glass_buttons.h"
#include "kit/tile_buttons.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_js_io.h"
#include "repo/repo_docs.h"
#include "screens/home/home_app_bar.h"
#include "screens/home/tile_dialogs.h"
#include "screens/sketch/pdf/editable_pdf_question.h"
#include "sketch_covers/pdf_sketchpad.h"
#include "ui/icons.h"
#include "ui/overlay.h"
#include "ui/theme.h"

namespace {

// What the rows show for one kind. QColor(QRgb) ignores the alpha byte of the tint, so
// translucency is added where the tint is painted.
struct KindEntry {
  QString kind;
  QString title;
  QString subtitle;
  QRgb tint;
};

// Built on the first call and kept until the program ends, so pointers into it stay valid. The
// order matters in one place: kindTint falls back to the first entry.
const QList<KindEntry>& table() {
  static const QList<KindEntry> kinds = {
      {doc_kinds::kNote, QStringLiteral("Note"), QStringLiteral("Rich text, images and recordings"),
       0xFFDAA227},
      {doc_kinds::kTaskList, QStringLiteral("Task list"),
       QStringLiteral("Tasks with columns, reminders and sub-tasks"), 0xFF2FA36B},
      {doc_kinds::kFlashcards, QStringLiteral("Flashcard deck"),
       QStringLiteral("Study with spaced repetition"), 0xFF8B6CF0},
      {doc_kinds::kSketchpad, QStringLiteral("Sketchpad"), QStringLiteral("Draw, handwrite and mark up PDFs"),
       0xFF3B8EEA},
      {doc_kinds::kFolder, QStringLiteral("Folder"), QStringLiteral("Group tiles together"), 0xFF8A94A6},
  };
  return kinds;
}

// The result points into the static table and is not owned by the caller. It is null for a kind
// outside the table, so callers bring their own fallback.
const KindEntry* entryOf(const QString& kind) {
  for (const KindEntry& e : table())
    if (e.kind == kind) return &e;
  return nullptr;
}

// The compact "PDF" button of the sketchpad row: a sketchpad made from a PDF. A stadium tinted in the
// kind's colour, the file mark and the label in the tint.
class PdfImportButton : public ui::Button {
 public:
  PdfImportButton(QColor tint, QWidget* parent)
      : Button(Variant::Text, QStringLiteral("PDF"), {}, parent), tint_(tint) {
    setToolTip(QStringLiteral("Import a PDF into a new sketchpad"));
    setAccessibleName(QStringLiteral("PDF"));
    setCursor(Qt::PointingHandCursor);
    // The colour handed to the painter is ignored: the mark keeps the kind's tint whatever
    // foreground the button would use.
    setIconPainter(
        [this](QPainter& p, const QRectF& box, const QColor&) { icons::paint(p, icons::pdf, box, tint_); });
  }

 protected:
  // Starts from the theme's row pill and replaces the label, background, overlay and foreground;
  // whatever else the style holds still follows the theme.
  std::optional<ui::ButtonStyle> ownStyle() const override {
    QFont label = ui::fontOf(this, 13, QFont::DemiBold);
    ui::ButtonStyle s = ui::Theme::of(this).looks.rowPill.style();
    s.label = glass_buttons::textOf(label);
    s.background = ui::withOpacity(tint_, 0.14);
    s.overlay = ui::withOpacity(tint_, 0.08);
    s.foreground = tint_;
    return s;
  }

 private:
  QColor tint_;
};

// One choice row; compact rows are the menu's. A row with the PDF button offers "sketchpad-pdf" too.
class CreateOption : public ui::Pressable {
 public:
  // A given title replaces the table's title only; subtitle, icon and tint still come from the
  // kind. The PDF button is a child with its own callback, so one row can report two different
  // strings.
  CreateOption(QString kind, bool compact, std::optional<QString> title, std::function<void(QString)> choose,
               QWidget* parent, bool pdfButton = false)
      : Pressable(parent), kind_(std::move(kind)), compact_(compact), title_(std::move(title)) {
    setAccessibleName(shownTitle());
    // Captures the row itself, because the kind is read from the member when the row is pressed.
    onPressed = [this, choose] { choose(kind_); };
    if (pdfButton) {
      pdf_ = new PdfImportButton(create_sheet::kindTint(kind_), this);
      pdf_->onPressed = [choose] { choose(QStringLiteral("sketchpad-pdf")); };
    }
  }
  PdfImportButton* pdfButton() const { return pdf_; }
  QString shownTitle() const {
    if (title_) return *title_;
    const KindEntry* e = entryOf(kind_);
    return e ? e->title : kind_;
  }
  const QString& kind() const { return kind_; }
  // The 42 px chip plus padding: 60 px for a compact row, 66 px for a full one. CreateMenuCard
  // repeats the 60 in cardHeight and place, so the three change together.
  QSize sizeHint() const override { return {320, compact_ ? 42 + 18 : 42 + 24}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!pdf_) return;
    const QSize s = pdf_->sizeHint();
    // Right-aligned, 12 px from the edge and centred vertically. paintEvent reads this x to know
    // where the text has to stop.
    pdf_->setGeometry(width() - 12 - s.width(), (height() - s.height()) / 2, s.width(), s.height());
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ui::Theme& theme = ui::Theme::of(this);
    const KindEntry* e = entryOf(kind_);
    const QColor tint = e ? QColor(e->tint) : theme.colors.primary;
    // Compact rows lie on menu cards painted in one fixed light colour, so their text is a fixed
    // dark one and does not follow a dark theme.
    const QColor text = compact_ ? QColor(0, 0, 0, 222) : theme.colors.onSurface;
    const QRectF r(rect());
    const double radius = compact_ ? 12 : 16;
    if (!compact_) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(text, ui::Theme::of(this).dark ? 0.06 : 0.04));
      p.drawRoundedRect(r, radius, radius);
    }
    // Hover or press feedback, painted above the row's background but below chip and text so that
    // it does not dim them.
    if (stateLayer() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(ui::withOpacity(text, 0.06 * stateLayer()));
      p.drawRoundedRect(r, radius, radius);
    }
    const QRectF chip(12, (r.height() - 42) / 2, 42, 42);
    p.setPen(Qt::NoPen);
    p.setBrush(compact_ ? QColor(255, 255, 255, 230) : ui::withOpacity(tint, 0.15));
    p.drawRoundedRect(chip, 14, 14);
    // An inset of 10.5 px on each side leaves a 21 px icon in the 42 px chip.
    icons::paint(p, icons::ofKind(kind_), chip.adjusted(10.5, 10.5, -10.5, -10.5), tint);
    QFont f = ui::fontOf(this, 15, QFont::DemiBold);
    p.setFont(f);
    p.setPen(text);
    const double x = chip.right() + 14;
    const QString subtitle = e ? e->subtitle : QString();
    // The text ends 8 px before the PDF button, or 12 px before the row's edge without one. In a
    // 320 px row without the button the chip ends at 54, so x is 68 and w is 308 - 68 = 240.
    const double w = (pdf_ ? pdf_->x() - 8 : r.width() - 12) - x;
    // A kind outside the table has no subtitle; its title is then centred in the full height
    // instead of sitting in the upper half.
    if (subtitle.isEmpty()) {
      p.drawText(QRectF(x, 0, w, r.height()), Qt::AlignVCenter, shownTitle());
      return;
    }
    p.drawText(QRectF(x, r.center().y() - 20, w, 20), Qt::AlignBottom, shownTitle());
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    p.setPen(ui::withOpacity(text, 0.55));
    p.drawText(QRectF(x, r.center().y() + 1, w, 18), Qt::AlignTop | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(subtitle, Qt::ElideRight, w));
  }

 private:
  QString kind_;
  bool compact_;
  std::optional<QString> title_;
  PdfImportButton* pdf_ = nullptr;
};

// The create sheet: "Create new" and one row per kind, the folder last.
class CreateSheetCard : public ui::PopupCard {
 public:
  // The folder is left out of the loop and appended after it, so it comes last wherever it stands
  // in the list. A list without a folder gets no folder row.
  CreateSheetCard(const QStringList& kinds, bool pdfImport, QWidget* parent = nullptr) : PopupCard(parent) {
    setObjectName(QStringLiteral("createSheet"));
    auto choose = [this](QString kind) { close(kind); };
    for (const QString& kind : kinds)
      if (kind != doc_kinds::kFolder)
        options_.push_back(new CreateOption(kind, false, std::nullopt, choose, this,
                                            pdfImport && kind == doc_kinds::kSketchpad));
    // The extra gap separates the folder from the rows above it, so it needs both: it is dropped
    // again below when there is no folder.
    gapBeforeFolder_ = !options_.empty();
    if (kinds.contains(doc_kinds::kFolder))
      options_.push_back(new CreateOption(doc_kinds::kFolder, false, std::nullopt, choose, this));
    else
      gapBeforeFolder_ = false;
  }
  const std::vector<CreateOption*>& options() const { return options_; }
  // 60 px for the heading, 74 for each row with its spacing, 8 for the folder gap and 12 at the
  // bottom. Four kinds and a folder give 60 + 5 * 74 + 8 + 12 = 450.
  QSize sizeHint() const override {
    int h = 20 + 28 + 12;
    for (CreateOption* o : options_) h += o->sizeHint().height() + 8;
    if (gapBeforeFolder_) h += 8;
    return {420, h + 12};
  }

 protected:
  // Walks the same heights as sizeHint; a change to one has to be made in the other, or the last
  // row no longer fits. After four rows the folder starts at 60 + 4 * 74 + 8 = 364.
  void layoutChildren() override {
    int y = 20 + 28 + 12;
    for (CreateOption* o : options_) {
      if (gapBeforeFolder_ && o->kind() == doc_kinds::kFolder) y += 8;
      const int h = o->sizeHint().height();
      o->setGeometry(16, y, width() - 32, h);
      y += h + 8;
    }
  }
  void paintEvent(QPaintEvent* event) override {
    PopupCard::paintEvent(event);
    QPainter p(this);
    const ui::Theme& theme = ui::Theme::of(this);
    QFont f = ui::fontOf(this, 18, QFont::DemiBold);
    p.setFont(f);
    p.setPen(theme.colors.onSurface);
    p.drawText(QRectF(20, 20, width() - 40, 28), Qt::AlignVCenter, QStringLiteral("Create new"));
  }

 private:
  std::vector<CreateOption*> options_;
  bool gapBeforeFolder_ = false;
};

// A card's entrance: it fades in, grows from 85 % towards its bottom-right corner and rises from 12 % of its
// height below its place, as `progress` runs from 0 to 1.
QTransform cardEntrance(const QRectF& card, double progress) {
  const double scale = 0.85 + 0.15 * progress;
  QTransform t;
  // The drop shrinks to nothing as progress reaches 1. A card 200 px high starts 24 px low at 85 %
  // size, and halfway it is 12 px low at 92.5 %.
  t.translate(0, card.height() * 0.12 * (1 - progress));
  // QTransform applies these calls to a point in reverse: the bottom-right corner goes to the
  // origin, the card is scaled there and moved back, and the drop comes last, so it is not scaled
  // itself.
  t.translate(card.right(), card.bottom());
  t.scale(scale, scale);
  t.translate(-card.right(), -card.bottom());
  return t;
}

// Draws a row of a card as its card enters: in the card's place and opacity.
class CardRowEntrance : public QGraphicsEffect {
 public:
  // Card and progress come as callables and are read at each draw, since both change after the
  // effect is made. The parent must be the row: draw takes the row's position from it.
  CardRowEntrance(std::function<QRectF()> card, std::function<double()> progress, QObject* parent)
      : QGraphicsEffect(parent), card_(std::move(card)), progress_(std::move(progress)) {}

 protected:
  QRectF boundingRectFor(const QRectF& rect) const override {
    return rect.adjusted(0, 0, 0, card_().height() * 0.12 + 1);
  }
  void draw(QPainter* painter) override {
    const double progress = progress_();
    if (progress <= 0) return;
    auto* row = qobject_cast<QWidget*>(parent());
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    const QPointF at = row ? QPointF(row->pos()) : QPointF();
    painter->save();
    // Multiplied with the opacity already set on the painter, so an outer fade is kept.
    painter->setOpacity(painter->opacity() * progress);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Row coordinates to the menu's, through the card's entrance, and back.
    painter->translate(-at);
    // The card's rectangle is in menu coordinates while the painter works in the row's, hence the
    // two shifts around this call. Passing true combines the entrance with the painter's
    // transform; replacing it would lose the row's own place on the window.
    painter->setWorldTransform(cardEntrance(card_(), progress), true);
    painter->translate(at);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

 private:
  std::function<QRectF()> card_;
  std::function<double()> progress_;
};

// The create menu: the "Organize" card over the "New tile" card, above the
// create button, whose place a close button takes.
class CreateMenuCard : public ui::PopupCard {
 public:
  // Both rectangles are in window coordinates, and the menu itself covers the whole window, so
  // they can be used as the menu's own coordinates.
  CreateMenuCard(QRect button, QRect window, int topSafe) : button_(button) {
    setObjectName(QStringLiteral("createMenu"));
    auto choose = [this](QString kind) { close(kind); };
    organize_.push_back(
        new CreateOption(doc_kinds::kFolder, true, QStringLiteral("New folder"), choose, this));
    for (const QString kind : {"note", "tasklist", "flashcards", "sketchpad"})
      tiles_.push_back(
          new CreateOption(kind, true, std::nullopt, choose, this, kind == doc_kinds::kSketchpad));
    closeButton_ = new TileIconButton(icons::add, QStringLiteral("Close"), this);
    closeButton_->onPressed = [this] { close(); };
    // The cross turns by an eighth as the menu opens, a little past it and back; the cards enter, "New tile"
    // over the whole opening and "Organize" from its first quarter on.
    for (CreateOption* row : organize_)
      row->setGraphicsEffect(new CardRowEntrance([this] { return QRectF(organizeRect_); },
                                                 [this] { return entrance(true); }, row));
    // The rectangles are read through lambdas because layoutChildren fills them in later; copies
    // taken here would still be empty.
    for (CreateOption* row : tiles_)
      row->setGraphicsEffect(new CardRowEntrance([this] { return QRectF(tilesRect_); },
                                                 [this] { return entrance(false); }, row));
    keep(opening_.listen([this] {
      closeButton_->setTurn(45 * ui::curves::easeOutBack(opening_.value()));
      const bool done = opening_.isCompleted();
      for (const auto* rows : {&organize_, &tiles_})
        for (CreateOption* row : *rows) {
          // Rows are guarded one by one, as the animation also ticks for a row that has lost its
          // effect.
          if (!row->graphicsEffect()) continue;
          row->graphicsEffect()->update();
          // Entered: the rows are drawn as they are.
          if (done) row->graphicsEffect()->setEnabled(false);
        }
      // The effects repaint the rows; this repaints the card backgrounds and headings, which the
      // menu draws itself.
      update();
    }));
    opening_.forward();
    // QRect::right() is one less than the true edge, hence the + 1. The cards end at the button's
    // right edge, keep 16 px free on the left and are at most 320 px wide: an edge at 384 gives
    // 320, from x = 64.
    const int width = std::clamp(button.right() + 1 - 16, 0, 320);
    // The room above the button, less a 14 px gap below the cards and 12 px above them. The lower
    // bound of 0 covers a button close to the top.
    const int maxHeight = std::clamp(button.top() - 14 - topSafe - 12, 0, 10000);
    // One folder row needs 36 + 60 + 8 = 104 and four tile rows 284, so 400 with the gap. For a
    // button at y = 700 the cards start at 286; at y = 300 only 274 px are left and they start at
    // 12.
    const int wanted = cardHeight(organize_) + 12 + cardHeight(tiles_);
    cards_ = QRect(button.right() + 1 - width, button.top() - 14 - std::min(wanted, maxHeight), width,
                   std::min(wanted, maxHeight));
    setGeometry(window);
  }
  // A 36 px heading, 60 px for each row and 8 px below the last.
  static int cardHeight(const std::vector<CreateOption*>& rows) { return 36 + int(rows.size()) * 60 + 8; }
  static constexpr qint64 kOpeningMs = 240;
  QRect cards() const { return cards_; }
  // How far a card has entered, 0 to 1, along its curve.
  double entrance(bool organize) const {
    static const ui::Curve later = ui::curves::interval(0.25, 1, ui::curves::easeOutCubic);
    return organize ? later(opening_.value()) : ui::curves::easeOutCubic(opening_.value());
  }
  TileIconButton* closeButton() const { return closeButton_; }

 protected:
  void layoutChildren() override {
    // Placed from the bottom up, so when space is short the tiles next to the button keep their
    // place and "Organize" runs out at the top.
    const int bottom = cards_.bottom() + 1;
    int y = bottom - cardHeight(tiles_);
    const QRect tilesCard(cards_.left(), y, cards_.width(), cardHeight(tiles_));
    const QRect organizeCard(cards_.left(), y - 12 - cardHeight(organize_), cards_.width(),
                             cardHeight(organize_));
    place(organize_, organizeCard);
    place(tiles_, tilesCard);
    organizeRect_ = organizeCard;
    tilesRect_ = tilesCard;
    // The close button alone draws the create button's disc and its cross, turned by an eighth.
    const ui::Theme& theme = ui::Theme::of(this);
    closeButton_->setFilled(theme.colors.primaryContainer);
    closeButton_->setIconColor(theme.colors.onPrimaryContainer);
    closeButton_->setIconSize(22);
    closeButton_->setGeometry(button_);
  }
  void place(const std::vector<CreateOption*>& rows, QRect card) {
    int y = card.top() + 36;
    for (CreateOption* o : rows) {
      o->setGeometry(card.left() + 8, y, card.width() - 16, 60);
      // A card that fits shows all its rows; in a cut one a row shows only if it starts inside the
      // area. With the button at y = 300 the tile card starts at 2 and its first row at 38, which
      // is visible, while the folder row falls at -78 and is hidden.
      o->setVisible(card.top() >= cards_.top() - 1 || y >= cards_.top());
      y += 60;
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = ui::fontOf(this, 11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // Cut at the top only: the cards scroll under it, and rise from below it as they enter.
    p.setClipRect(QRect(cards_.left() - 12, cards_.top() - 12, cards_.width() + 24, height()));
    for (const auto& [rect, title, organize] : {std::tuple{organizeRect_, QStringLiteral("ORGANIZE"), true},
                                                std::tuple{tilesRect_, QStringLiteral("NEW TILE"), false}}) {
      const double progress = entrance(organize);
      // Before its entrance starts a card has nothing to draw.
      if (progress <= 0) continue;
      p.save();
      p.setOpacity(progress);
      // The same transform as in CardRowEntrance, so background, heading and rows move as one
      // piece.
      p.setWorldTransform(cardEntrance(QRectF(rect), progress), true);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 40));
      p.drawRoundedRect(QRectF(rect).translated(0, 3), 24, 24);
      p.setBrush(QColor(0xFFFBFAF7));
      p.drawRoundedRect(QRectF(rect), 24, 24);
      p.setFont(f);
      p.setPen(QColor(0, 0, 0, 140));
      p.drawText(QRectF(rect.left() + 20, rect.top() + 8, rect.width() - 40, 28), Qt::AlignVCenter, title);
      p.restore();
    }
  }

 private:
  QRect button_;
  // The area the cards may fill. It can be shorter than the two cards together, and then place and
  // the clip in paintEvent cut at its top.
  QRect cards_;
  QRect organizeRect_;
  QRect tilesRect_;
  std::vector<CreateOption*> organize_;
  std::vector<CreateOption*> tiles_;
  TileIconButton* closeButton_;
  ui::AnimationController opening_{kOpeningMs};
};

}  // namespace

namespace create_sheet {

const QStringList& defaultKinds() {
  static const QStringList kinds = {"note", "tasklist", "flashcards", "sketchpad", "folder"};
  return kinds;
}

// A kind outside the table is shown by its own identifier.
QString kindTitle(const QString& kind) {
  const KindEntry* e = entryOf(kind);
  return e ? e->title : kind;
}

QString kindSubtitle(const QString& kind) {
  const KindEntry* e = entryOf(kind);
  return e ? e->subtitle : QString();
}

QColor kindTint(const QString& kind) {
  const KindEntry* e = entryOf(kind);
  return QColor(e ? e->tint : table().first().tint);
}

// "scan.v2.pdf" becomes "scan.v2". A name without a dot, or with its only dot in front such as
// ".pdf", is returned unchanged.
QString titleOfPdf(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot > 0 ? name.left(dot) : name;
}

namespace {

// The sketchpad a PDF carries, restored as a new one; none, with a toast, when its data does not restore.
QCoro::Task<std::optional<QString>> restoreEmbedded(QPointer<QWidget> caller, QByteArray doc) {
  std::exception_ptr failure;
  try {
    QCoro::Task<QString> restoring = Repo::restoreDocFromBytes(std::move(doc));
    // Success leaves the coroutine here, so everything after the try block deals with failure.
    co_return co_await std::move(restoring);
  } catch (...) {
    failure = std::current_exception();
  }
  qWarning().noquote() << QStringLiteral("restore failed: ") + uncaught::errorText(failure);
  // The widget may have been destroyed or hidden during the restore; the QPointer is then null or
  // the toast has no place to show.
  if (caller && caller->isVisible())
    home_toast::show(caller, QStringLiteral("Could not restore the sketchpad from that file"));
  co_return std::nullopt;
}

}  // namespace

// Cancelling at the picker or at the question returns none without a toast. Exceptions from
// picking, reading or making end in the shared failure path at the bottom.
QCoro::Task<std::optional<QString>> createSketchpadFromPickedPdf(QWidget* context,
                                                                 std::optional<QString> folderId) {
  QPointer<QWidget> caller(context);
  // Declared outside the try block so that the toast can name the file. It is still empty if
  // picking itself failed, and the toast then says "That file".
  QString name;
  std::exception_ptr failure;
  try {
    QCoro::Task<std::optional<audio_tools_io::DeviceFile>> picking =
        audio_tools_io::pickDeviceFile(QStringLiteral("application/pdf"));
    const std::optional<audio_tools_io::DeviceFile> file = co_await std::move(picking);
    if (!file) co_return std::nullopt;
    name = file->name.trimmed();
    // A PDF exported with its sketchpad: restored as that sketchpad, or its pages taken flat, as asked.
    if (const std::optional<QByteArray> embedded = pdf_export::extractEditableDoc(file->bytes)) {
      // The question needs a live widget to appear on; without one the import ends quietly.
      if (!caller) co_return std::nullopt;
      QCoro::Task<editable_pdf::Choice> asking = editable_pdf::askRestore(caller);
      const editable_pdf::Choice choice = co_await std::move(asking);
      if (choice == editable_pdf::Choice::cancel) co_return std::nullopt;
      if (choice == editable_pdf::Choice::restore) {
        QCoro::Task<std::optional<QString>> restoring = restoreEmbedded(caller, *embedded);
        // restoreEmbedded shows its own toast and returns none on failure, so that case does not
        // reach the one below.
        co_return co_await std::move(restoring);
      }
    }
    // Reached by a PDF without an embedded sketchpad, and by one whose pages the user chose to
    // take flat.
    pdf_sketchpad::CreateOptions options;
    options.folderId = folderId;
    QCoro::Task<QString> making =
        pdf_sketchpad::createSketchpadFromPdf(file->bytes, titleOfPdf(name), options);
    // Awaited inside the try block: a failure while the sketchpad is being made is caught here and
    // not passed to the caller.
    co_return co_await std::move(making);
  } catch (...) {
    failure = std::current_exception();
    qDebug().noquote() << "Create sketchpad from PDF failed: " + uncaught::errorText(failure);
  }
  if (caller && caller->isVisible())
    home_toast::show(caller, pdf_js_io::withReason((name.isEmpty() ? QStringLiteral("That file") : name) +
                                                       QStringLiteral(" couldn't be opened as a PDF"),
                                                   failure));
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> showCreateTileSheet(QWidget* context, QStringList kinds, bool pdfImport) {
  if (!context) co_return std::nullopt;
  auto* sheet = new CreateSheetCard(kinds, pdfImport);
  const ui::RouteFuture closed = ui::openModalCard(context, sheet, true, ui::CardPlacement::Centred);
  // A bottom sheet: centred at the bottom of the window, at most 85 % of its height.
  const QRect window = context->window()->rect();
  // Never wider than the window, and cut to 85 % of its height: in a window 800 px high the sheet
  // gets at most 680.
  const QSize size(std::min(sheet->sizeHint().width(), window.width()),
                   std::min(sheet->sizeHint().height(), int(window.height() * 0.85)));
  // Set after opening, since the card was opened as a centred one and belongs at the bottom edge.
  sheet->setGeometry(
      QRect(QPoint(window.center().x() - size.width() / 2, window.bottom() + 1 - size.height()), size));
  const QVariant value = co_await closed;
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

QCoro::Task<std::optional<QString>> showCreateTileMenu(QWidget* screen, QWidget* button) {
  if (!screen) co_return std::nullopt;
  // The menu grows out of the button, so without a visible button of some size there is nothing to
  // anchor it to. The sheet then offers the same kinds, PDF import included.
  if (!button || !button->isVisible() || button->size().isEmpty()) {
    QCoro::Task<std::optional<QString>> sheet = showCreateTileSheet(screen, defaultKinds(), true);
    co_return co_await std::move(sheet);
  }
  QWidget* window = screen->window();
  // Mapped to the window because the menu covers the window and places its close button exactly
  // over this rectangle.
  const QRect at(button->mapTo(window, QPoint()), button->size());
  auto* menu = new CreateMenuCard(at, window->rect(), 0);
  // Shared by the close callback and the awaited future, so it lives until both are done with it.
  auto result = std::make_shared<ui::RouteFuture::State>();
  const QColor barrier = ui::Theme::of(screen).dark ? QColor(0, 0, 0, 128) : QColor(0, 0, 0, 77);
  auto entry = ui::Overlay::of(screen).insertModal(menu, barrier, {});
  // Held weakly so that the callback stored in the menu does not itself keep the overlay entry
  // alive.
  std::weak_ptr<ui::OverlayEntry> weak = entry;
  menu->onClose = [result, weak](const QVariant& value) {
    if (const auto mounted = weak.lock()) mounted->remove();
    // The future is completed once; a second close changes nothing.
    if (!result->done) ui::RouteFuture::complete(result, value);
  };
  menu->setGeometry(window->rect());
  menu->setAccessibleName(QStringLiteral("Close the Create menu"));
  const QVariant value = co_await ui::RouteFuture(result);
  if (!value.isValid()) co_return std::nullopt;
  co_return value.toString();
}

}  // namespace create_sheet
