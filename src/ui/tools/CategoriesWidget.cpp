/*
 * Builds the tools page for the selected device. A card holds a folder drop-down, a description
 * field and, where the configuration offers tachograph support, a token field with a test button
 * and a result box; a save button follows the card. The text fields are bound both ways to the
 * data's shared text controllers. A folder choice stays in _selectedFolder until it is saved.
 * refresh rewrites every text, list and visibility from the data and from the busy states of the
 * _saving and _testing gates. Saving, the tachograph test and folder creation run as screen flows.
 * The drop-down's first entry opens a dialog that creates a folder.
 */
#include "CategoriesWidget.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "ToolsRules.h"
#include "kit/DeviceWrites.h"
#include "kit/Glyphs.h"
#include "kit/Decorative.h"
#include "kit/Spinner.h"
#include "kit/Dialogs.h"
#include "kit/InputFields.h"
#include "kit/PopupShape.h"
#include "kit/ScreenFlow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace morvel {

namespace {

// Returns a copy with the alpha replaced, on the 0 to 255 scale.
QColor alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

// Draws the glyph centred in the icon font, sized to the square, on a transparent pixmap of size
// by size, and wraps it as an icon.
QIcon glyphIcon(char16_t code, int size, const QColor& colour) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(colour);
    p.setFont(AppTheme::face(FontFace::icons, size));
    p.drawText(pm.rect(), Qt::AlignCenter, glyph::text(code));
    return QIcon(pm);
}

// A 36 by 36 tile with the glyph in the primary colour on a background of the primary at alpha 20.
// HexArgb keeps that alpha in the style sheet, where a plain name() would drop it.
QLabel* iconTile(char16_t code, QWidget* parent) {
    const ColorScheme& s = AppTheme::current().scheme;
    auto* tile = new QLabel(glyph::text(code), parent);
    tile->setTextFormat(Qt::PlainText);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(AppTheme::face(FontFace::icons, 20));
    tile->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px;")
                            .arg(s.primary.name(), alpha(s.primary, 20).name(QColor::HexArgb)));
    return tile;
}

// Word wrap lets long titles take more lines instead of widening the row.
QLabel* plain(QWidget* parent, const QString& name, const QFont& font) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setWordWrap(true);
    return l;
}

// One row of the card: the icon tile, the title (two parts of the width) and the control (three).
QWidget* settingsRow(QWidget* parent, char16_t icon, QLabel* title, QWidget* field, QWidget* extraRow = nullptr) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    line->addWidget(iconTile(icon, row), 0, Qt::AlignTop);
    // The title at the top of its part. Held there by its alignment, not by a stretch under it: a
    // stretch would make the row, and so the card, grow with the page.
    auto* titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(0, 8, 0, 0);
    titleBox->addWidget(title, 0, Qt::AlignTop);
    line->addLayout(titleBox, 2);
    // The control is held at the top too, so a tall title does not centre it vertically.
    line->addWidget(field, 3, Qt::AlignTop);
    column->addLayout(line);
    // An extra row goes under the line at full width; the token row uses it for the test block.
    if (extraRow) column->addWidget(extraRow);
    return row;
}

// Puts 32 px of height between card rows, with a 1 px line in the outline colour inside it.
QFrame* divider(QWidget* parent) {
    auto* holder = new QFrame(parent);
    holder->setFixedHeight(32);
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::current().scheme.outline.name()));
    l->addWidget(line);
    return holder;
}

// The rows of the opened folder list: the entry that creates a folder in the primary colour and
// underlined, the folder names in the surface's ink, each cut with an ellipsis at the list's width;
// the row under the pointer or the keyboard tinted, with rounded ends.
class FolderListDelegate : public QStyledItemDelegate {
public:
    // Every row is 44 high, and its text is kept 16 px from either side.
    static constexpr int kRowHeight = 44, kPadding = 16;
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const AppTheme& theme = AppTheme::current();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Selected (the keyboard's current row) or hovered rows get a rounded tint inset 6 px at
        // the sides and 2 px at top and bottom.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(option.state & QStyle::State_Selected ? theme.tableRowSelected : theme.tableRowHovered);
            p->drawRoundedRect(QRectF(option.rect.adjusted(6, 2, -6, -2)), 8, 8);
        }
        // Row 0 is tied to refresh, which always puts the reserved entry first.
        const bool create = index.row() == 0;  // the reserved entry stands first
        QFont font = option.font;
        font.setUnderline(create);
        p->setFont(font);
        p->setPen(create ? theme.scheme.primary : theme.scheme.onSurface);
        const QRect text = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The base class's width is kept; only the height is fixed.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight};
    }
};

// The folder list opens under the drop-down rather than over it, its rows on the card that
// FolderListCard draws.
QString folderListStyle() {
    // The view's background is transparent and its frame off so that the card FolderListCard
    // paints shows through. The 6 px padding sits above the first row and below the last.
    return QStringLiteral("QComboBox { combobox-popup: 0; }"
                          "QComboBox QAbstractItemView { background: transparent; border: none; outline: none;"
                          " padding: 6px 0px; }");
}

// The opened folder list's window, drawn as the application's rounded menus are: a card in the
// surface colour with the outline and a radius of 12, in place of the platform's square frame. Its
// shape is kept rounded, so no square corners show where nothing blends the translucent ones.
class FolderListCard : public QObject {
public:
    static constexpr int kRadius = 12;
    // Parented to the popup, so it is destroyed with it. The translucent background lets the
    // corners outside the rounded card stay empty.
    explicit FolderListCard(QWidget* popup) : QObject(popup) {
        popup->setAttribute(Qt::WA_TranslucentBackground);
        keepRoundedShape(popup, kRadius);
        popup->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only paint events are taken over; all others pass on.
        if (event->type() != QEvent::Paint) return false;
        auto* popup = static_cast<QWidget*>(watched);
        const ColorScheme& s = AppTheme::current().scheme;
        QPainter p(popup);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.outline, 1));
        p.setBrush(s.surface);
        // The half-pixel inset puts the 1 px pen on whole pixels inside the widget, so the edges
        // are neither blurred nor clipped.
        p.drawRoundedRect(QRectF(popup->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        return true;  // the platform's frame is not drawn
    }
};

// A line edit whose dynamic property error is "true" gets the error colour on its border.
QString fieldStyle() {
    const ColorScheme& s = AppTheme::current().scheme;
    const QColor error = AppStatusColors::of(&AppTheme::current()).error;
    return QStringLiteral("QLineEdit, QComboBox { background: %1; border: 1px solid %2; border-radius: 8px;"
                          " padding: 15px 16px; color: %3; }"
                          "QLineEdit:focus, QComboBox:focus { border: 1.5px solid %4; }"
                          "QLineEdit[error=\"true\"] { border-color: %5; }")
        .arg(s.surface.name(), s.outline.name(), s.onSurface.name(), s.primary.name(), error.name());
}

}  // namespace

CategoriesWidget::CategoriesWidget(Data& data, QWidget* parent) : Screen(parent), _data(data) {
    setObjectName(QStringLiteral("categoriesWidget"));
    const ColorScheme& s = theme().scheme;
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    // Set on the page, the sheet applies to every line edit and drop-down inside it, the card's
    // included.
    page->setStyleSheet(fieldStyle());
    scroll->setWidget(page);
    auto* outer = new QVBoxLayout(this);
    // These are the same margins as TabPlaceholder's.
    outer->setContentsMargins(10, 24, 12, 32);
    outer->addWidget(scroll);

    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _title = plain(page, QStringLiteral("toolsTitle"), theme().font(TextStyle::headlineSmall));
    column->addWidget(_title);
    column->addSpacing(20);

    auto* card = new QFrame(page);
    card->setObjectName(QStringLiteral("toolsCard"));
    card->setStyleSheet(QStringLiteral("#toolsCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(s.surface.name(), s.outline.name()));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(0);
    const QFont titleFont = theme().font(TextStyle::titleMedium);

    // The folder drop-down in the look of the text fields under it: their outline and height, a
    // leading folder icon, the kit's flat arrow.
    _folder = new FieldComboBox(card);
    _folder->setObjectName(QStringLiteral("toolsFolderField"));
    _folder->setLeadingIcon(QChar(glyph::folder));
    _folder->setFieldStyle(folderListStyle());
    _folder->setItemDelegate(new FolderListDelegate(_folder));
    // Seven rows and the list's padding: at most 320 high.
    _folder->setMaxVisibleItems(7);
    _folder->view()->setObjectName(QStringLiteral("toolsFolderList"));
    // Parented to the popup window, so the card lives as long as that window.
    new FolderListCard(_folder->view()->window());
    // activated comes from the user's choice; changes made in code go through currentIndexChanged.
    connect(_folder, &QComboBox::activated, this, &CategoriesWidget::onFolderPicked);
    _folderTitle = plain(card, QStringLiteral("toolsFolderTitle"), titleFont);
    rows->addWidget(settingsRow(card, glyph::folder, _folderTitle, _folder));
    rows->addWidget(divider(card));

    _description =
        textField(QStringLiteral("toolsDescriptionField"), glyph::notes, data.descriptionController, kDescriptionLimit);
    // Return moves on to the token field while that field is shown, and otherwise just drops
    // focus.
    connect(_description, &QLineEdit::returnPressed, this, [this] {
        if (tachoRowsShown())
            _token->setFocus(Qt::TabFocusReason);
        else
            _description->clearFocus();
    });
    _descriptionTitle = plain(card, QStringLiteral("toolsDescriptionTitle"), titleFont);
    rows->addWidget(settingsRow(card, glyph::notes, _descriptionTitle, _description));

    _token = textField(QStringLiteral("toolsTokenField"), glyph::key, data.tachoUuidController, kTokenLimit);
    // Only a hint to the input method; saving uppercases the token anyway.
    _token->setInputMethodHints(Qt::ImhUppercaseOnly);
    connect(_token, &QLineEdit::textEdited, this, [this] { requestRefresh(); });

    _testBlock = new QWidget(card);
    _testBlock->setObjectName(QStringLiteral("toolsTestBlock"));
    auto* testRow = new QHBoxLayout(_testBlock);
    testRow->setContentsMargins(0, 0, 0, 0);
    testRow->setSpacing(5);
    _testButton = new QPushButton(_testBlock);
    _testButton->setObjectName(QStringLiteral("toolsTestButton"));
    _testButton->setMinimumHeight(48);
    _testButton->setStyleSheet(
        // The label in the page's regular 16 px, not the application's large button type.
        QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; color: %2;"
                       " background: transparent; padding: 0 12px; font-size: 16px; font-weight: 400; }"
                       "QPushButton:disabled { color: %3; }")
            .arg(s.outline.name(), s.primary.name(), alpha(s.onSurface, 97).name(QColor::HexArgb)));
    // The returned task is dropped; the flow's own frame handles busy state and errors.
    connect(_testButton, &QPushButton::clicked, this, [this] { (void)runTachoTest(); });
    _resultBox = new QFrame(_testBlock);
    _resultBox->setObjectName(QStringLiteral("toolsTestResult"));
    _resultBox->setStyleSheet(
        QStringLiteral("#toolsTestResult { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(alpha(s.primary, 12).name(QColor::HexArgb), alpha(s.primary, 55).name(QColor::HexArgb)));
    auto* results = new QVBoxLayout(_resultBox);
    results->setContentsMargins(16, 16, 16, 16);
    results->setSpacing(10);
    // Each call adds an icon and a text line to the result box and returns the text label for
    // refresh to fill.
    const auto resultRow = [&](char16_t icon, const QString& name) {
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* i = new QLabel(glyph::text(icon), _resultBox);
        i->setFont(AppTheme::face(FontFace::icons, 20));
        i->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(s.primary.name()));
        line->addWidget(i, 0, Qt::AlignTop);
        auto* text = plain(_resultBox, name, theme().font(TextStyle::bodyMedium));
        text->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        line->addWidget(text, 1, Qt::AlignTop);
        results->addLayout(line);
        return text;
    };
    _canActivity = resultRow(glyph::cable, QStringLiteral("toolsCanActivity"));
    _tachoId = resultRow(glyph::factory, QStringLiteral("toolsTachoId"));
    _authStatus = resultRow(glyph::verifiedUser, QStringLiteral("toolsAuthStatus"));
    // The button and the result box share the row in the ratio 3 to 4.
    testRow->addWidget(_testButton, 3, Qt::AlignTop);
    testRow->addWidget(_resultBox, 4);

    _tokenTitle = plain(card, QStringLiteral("toolsTokenTitle"), titleFont);
    _tokenRow = new QWidget(card);
    _tokenRow->setObjectName(QStringLiteral("toolsTokenRow"));
    auto* tokenColumn = new QVBoxLayout(_tokenRow);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenColumn->setSpacing(0);
    tokenColumn->addWidget(divider(_tokenRow));
    // The token row carries its own divider, so hiding the row for a device without tachograph
    // support removes the divider too.
    tokenColumn->addWidget(settingsRow(_tokenRow, glyph::key, _tokenTitle, _token, _testBlock));
    rows->addWidget(_tokenRow);
    column->addWidget(card);
    column->addSpacing(24);

    _saveButton = new QPushButton(page);
    _saveButton->setObjectName(QStringLiteral("toolsSaveButton"));
    _saveButton->setFixedHeight(52);
    _saveButton->setIconSize(QSize(20, 20));
    _saveButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                       " font-size: 16px; }"
                       "QPushButton:disabled { background: %3; }")
            .arg(s.primary.name(), s.onPrimary.name(), alpha(s.primary, 120).name(QColor::HexArgb)));
    connect(_saveButton, &QPushButton::clicked, this, [this] { (void)save(); });
    column->addWidget(_saveButton);
    column->addStretch();

    // The folder drop-down as high as the text fields, once they have the page's style.
    _description->ensurePolished();
    // ensurePolished applies the page's sheet, padding included, before the field's height is
    // read. Without it the drop-down would copy an unstyled height.
    _folder->setFixedHeight(_description->sizeHint().height());

    watch(&data, &Data::changed);
}

// The field is created under this screen and reparented when the card's layout adds it.
QLineEdit* CategoriesWidget::textField(const QString& name, char16_t icon, TextController& controller, int limit) {
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    // The icon only pictures what the field is for; the field itself is named.
    markDecorative(field->addAction(glyphIcon(icon, 20, theme().scheme.onSurfaceVariant), QLineEdit::LeadingPosition));
    field->setText(controller.text());
    // The limit applies to what the user types: a longer text that is already there stays whole.
    connect(field, &QLineEdit::textEdited, this, [this, field, &controller, limit](const QString& edited) {
        const QString kept = limitEdit(controller.text(), edited, limit);
        if (kept != edited) {
            // The cursor is clamped to the kept text. For example, a cursor at 12 in text cut to
            // 10 goes to 10.
            const int cursor = std::min<int>(field->cursorPosition(), int(kept.size()));
            field->setText(kept);
            field->setCursorPosition(cursor);
        }
        controller.setText(kept);
    });
    connect(&controller, &TextController::textChanged, field, [field](const QString& text) {
        // setText does not emit textEdited, so this update does not loop back. Comparing first
        // leaves the cursor alone when the text already matches.
        if (field->text() != text) field->setText(text);
    });
    return field;
}

bool CategoriesWidget::tachoRowsShown() const {
    const TrackerDataPtr& device = _data.selectedTracker;
    // Without a device no tachograph rows are shown.
    if (!device) return false;
    return offersTachograph(_data.config, partitionLookup(device->version, device->statuses.mcuVer));
}

void CategoriesWidget::refresh() {
    const auto& t = l10n();
    const ColorScheme& s = theme().scheme;
    const TrackerDataPtr device = _data.selectedTracker;
    _title->setText(t.toolsLabel());
    _folderTitle->setText(t.folderLabel());
    _descriptionTitle->setText(t.descriptionLabel());
    _tokenTitle->setText(t.tachoTokenLabel());
    _description->setPlaceholderText(t.descriptionLabel());
    _token->setPlaceholderText(t.tachoTokenLabel());
    _description->setAccessibleName(t.descriptionLabel());
    _token->setAccessibleName(t.tachoTokenLabel());
    _folder->setAccessibleName(t.folderLabel());
    _folder->view()->setAccessibleName(t.folderLabel());

    // The folder drop-down: the reserved entry first, then the folder names.
    const QString reserved = t.createNewFolderEllipsis();
    const QString deviceFolder = device ? device->folder : QString();
    const QStringList names =
        folderChoices(accountFolders(QStringList(_data.devices().folders.begin(), _data.devices().folders.end()),
                                     _data.devices().trackers),
                      deviceFolder, reserved);
    // The user's unsaved pick wins; otherwise the device's own folder is shown.
    const QString shown = _selectedFolder.value_or(deviceFolder);
    QStringList items{reserved};
    items << names;
    QStringList current;
    for (int i = 0; i < _folder->count(); ++i) current << _folder->itemText(i);
    // Raised across clear, addItems and setCurrentIndex, so onFolderPicked ignores anything fired
    // meanwhile.
    _fillingFolders = true;
    if (current != items) {
        // Only a changed list is written again, so an open list stays open through a refresh.
        _folder->clear();
        _folder->addItems(items);
    }
    // The offset of 1 skips the reserved entry. For example, names ["A", "B"] with "B" shown give
    // index 2. A folder not among the names gives −1, which shows no choice.
    _folder->setCurrentIndex(names.contains(shown) ? int(names.indexOf(shown)) + 1 : -1);
    _fillingFolders = false;

    const bool tacho = tachoRowsShown();
    _tokenRow->setVisible(tacho);
    // The test needs a stored token: a token typed but not yet saved does not show the test block.
    _testBlock->setVisible(tacho && device && !device->uuid.isEmpty());
    _testButton->setText(t.tachoTestButton());
    setButtonBusy(_testButton, _testing.isBusy(), s.primary);
    // The icon is set only when the button is idle; while busy, setButtonBusy decides its look.
    if (!_testing.isBusy()) _testButton->setIcon(glyphIcon(glyph::play, 20, s.primary));
    _testButton->setEnabled(!_testing.isBusy());
    // The result box appears only once the device holds a test result.
    const bool hasResult = device && device->tachoTest.has_value();
    _resultBox->setVisible(hasResult);
    if (hasResult) {
        _canActivity->setText(t.canActivity(device->tachoTest->canActivity));
        _tachoId->setText(t.tachographManufacturer(device->tachoTest->tachoId));
        _authStatus->setText(t.authorizationStatus(device->tachoTest->authStatus));
    }
    _saveButton->setText(t.saveButton());
    setButtonBusy(_saveButton, _saving.isBusy(), s.onPrimary);
    if (!_saving.isBusy()) _saveButton->setIcon(glyphIcon(glyph::save, 20, s.onPrimary));
    _saveButton->setEnabled(!_saving.isBusy());
}

void CategoriesWidget::onFolderPicked(int index) {
    if (_fillingFolders || index < 0) return;
    // Index 0 is the reserved entry, which starts the flow that creates a folder.
    if (index == 0) {
        (void)pickNewFolder();
        return;
    }
    // Kept only in this screen until save writes it.
    _selectedFolder = _folder->itemText(index);
    requestRefresh();
}

QCoro::Task<> CategoriesWidget::pickNewFolder() {
    // This frame names only the error log, with no gate or overlay.
    return runScreenFlow(this, FlowFrame{.errorLog = flowErrorLog(QStringLiteral("createFolder"))},
                         [this](ScreenFlow& flow) { return pickNewFolderSteps(flow); });
}

QCoro::Task<> CategoriesWidget::pickNewFolderSteps(ScreenFlow& flow) {
    const std::optional<QString> name = co_await createNewFolder(this, _data);
    // This check follows the await and comes before any member is used.
    flow.endIfGone();
    if (name)
        _selectedFolder = *name;
    else
        ++_folderFieldVersion;  // the drop-down shows the previous choice again
    // Refreshes at once, so the drop-down shows the new name or drops the reserved entry.
    refreshNow();
}

QCoro::Task<std::optional<QString>> CategoriesWidget::createNewFolder(QWidget* screen, Data& data) {
    const auto& t = AppLocalizations::current();
    const QString reserved = t.createNewFolderEllipsis();
    const QString refusal = t.enterFolderName();
    // Text is trimmed before checking, so "  " is refused, as is a name equal to the reserved
    // entry.
    const InputValidator validator = [reserved, refusal](const QString& text) -> std::optional<QString> {
        const QString name = text.trimmed();
        if (name.isEmpty() || name == reserved) return refusal;
        return std::nullopt;
    };
    // The dialog is awaited, so the data may be gone by the time it closes; this pointer is
    // checked before use.
    QPointer<Data> state = &data;
    QPointer<QWidget> s = screen;
    // The strings are read before the builder, which copies them by value.
    const QString back = t.createFolderBack(), create = t.createButton(), hint = t.enterFolderName(),
                  title = t.createNewFolderTitle(), message = t.enterFolderName();
    // The kit's card and input field, the field in this page's look: its rename icon, its outline,
    // and the 32 characters it takes without a counter.
    AppDialogs::Builder builder = [=]() -> QWidget* {
        auto* field = new InputDialogField(hint, {}, 0, false, Qt::ImhNone, validator);
        QLineEdit* edit = field->field();
        // A hard cap on what the field accepts.
        edit->setMaxLength(kFolderNameLimit);
        edit->setStyleSheet(fieldStyle());
        edit->addAction(glyphIcon(glyph::rename, 20, AppTheme::current().scheme.onSurfaceVariant),
                        QLineEdit::LeadingPosition);
        QPointer<InputDialogField> f = field;
        // The create button asks the field to confirm. The field's accepted signal then closes the
        // top dialog with the entered text as its result.
        QWidget* row = AppDialogs::actionRow(back, create, AppDialogs::closeDialog(s), [f] {
            if (f) f->confirm();
        });
        QObject::connect(field, &InputDialogField::accepted, field,
                         [s](const QString& text) { AppDialogs::closeTop(s, QVariant(text)); });
        return new AppDialog(title, message, glyph::newFolder, std::nullopt, field, {row});
    };
    const DialogResult r = co_await AppDialogs::present(screen, std::move(builder));
    // Only a string result counts as a name. No result, a result of any other type, or data that
    // is gone gives nullopt.
    if (!r || r->typeId() != QMetaType::QString || !state) co_return std::nullopt;
    const QString trimmed = r->toString().trimmed();
    state->refreshFolders(trimmed);
    co_return trimmed;
}

// The frame of a button's flow: the overlay, and the button busy until the overlay goes.
FlowFrame CategoriesWidget::buttonFrame(const FlowGate& gate, const QString& operation) {
    // The gate's busy state, the overlay text and the error log for the operation. busyChanged
    // refreshes at once so the button reflects the busy state without waiting.
    FlowFrame frame{.gate = &gate, .overlay = l10n().pleaseWait(), .errorLog = flowErrorLog(operation)};
    frame.busyChanged = [this] { refreshNow(); };
    return frame;
}

QCoro::Task<> CategoriesWidget::save() {
    const TrackerDataPtr device = _data.selectedTracker;
    // With no device selected, no flow starts.
    if (!device) co_return;
    // The device is captured when the button is pressed, so the steps write to that device even if
    // the selection changes meanwhile.
    QCoro::Task<> flow = runScreenFlow(this, buttonFrame(_saving, QStringLiteral("saveDevice")),
                                       [this, device](ScreenFlow& f) { return saveSteps(f, device); });
    co_await std::move(flow);
}

QCoro::Task<> CategoriesWidget::saveSteps(ScreenFlow& flow, TrackerDataPtr device) {
    Data& data = _data;
    // Without a pick from the drop-down, the device's current folder is written again.
    const QString folder = _selectedFolder.value_or(device->folder);
    const QString description = data.descriptionController.text();
    // The token is trimmed and uppercased before it is compared with the stored one, to tell
    // whether it is unchanged.
    const QString token = data.tachoUuidController.text().trimmed().toUpper();
    const bool tokenUnchanged = token == device->uuid;
    // A local of the coroutine, so it lives across both awaited writes.
    const DeviceWrites::Mark writing([] { return AppLocalizations::current().writeDeviceData(); }, device->imei);
    // The folder and description are written first, then the token; the outcome reported depends
    // on both results.
    const bool folderStored = co_await data.changeTrackerFolder(device, folder, description);
    // The token goes to this very device: a COM entry of the list may share its IMEI.
    const bool tokenStored = co_await data.changeTachoToken(device, token);
    flow.endIfGone();
    flow.settle();
    if (saveSucceeded(folderStored, tokenStored, tokenUnchanged))
        showToast(this, l10n().savedSuccessfully(), ToastType::success);
    else
        showToast(this, l10n().errorSavingData(), ToastType::error);
}

QCoro::Task<> CategoriesWidget::runTachoTest() {
    const TrackerDataPtr device = _data.selectedTracker;
    if (!device) co_return;
    QCoro::Task<> flow = runScreenFlow(this, buttonFrame(_testing, QStringLiteral("testTacho")),
                                       [this, device](ScreenFlow& f) { return tachoTestSteps(f, device); });
    co_await std::move(flow);
}

QCoro::Task<> CategoriesWidget::tachoTestSteps(ScreenFlow& flow, TrackerDataPtr device) {
    co_await _data.testTacho(device);
    flow.endIfGone();
}

}  // namespace morvel
