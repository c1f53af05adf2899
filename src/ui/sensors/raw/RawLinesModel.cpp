#include "RawLinesModel.h"

#include "kit/AppLocalizations.h"
#include "kit/CellButtons.h"
#include "model/ReleaseOnWorker.h"

#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

namespace morvel {

namespace {

// Where fields 1, 2 and 3 of "SCAN:<id>:<n>:<hex>" split at every ":" stand in the line, as
// parseRawLine takes them (a field that is missing is empty).
struct Fields {
    int idAt = 0, idLength = 0;
    int nAt = 0, nLength = 0;
    int hexAt = 0, hexLength = 0;
};

Fields fieldsOf(QStringView text) {
    int at[3] = {0, 0, 0}, length[3] = {0, 0, 0};
    int field = 0;
    int start = 0;
    const int size = int(text.size());
    for (int i = 0; i <= size && field < 4; ++i) {
        if (i < size && text[i] != u':') continue;
        if (field >= 1) {
            at[field - 1] = start;
            length[field - 1] = i - start;
        }
        ++field;
        start = i + 1;
    }
    return {at[0], length[0], at[1], length[1], at[2], length[2]};
}

// Whether the line's id or payload holds the search (as rawLineMatches decides).
bool lineMatches(QStringView line, const QString& search) {
    const Fields f = fieldsOf(line);
    return line.mid(f.idAt, f.idLength).contains(search) || line.mid(f.hexAt, f.hexLength).contains(search);
}

// One search over the lines, shared by the stretches that the worker threads look through.
struct LineSearch {
    QStringList lines;
    QList<int> candidates;  // the lines to look at, when not all
    bool all = true;
    QString text;
    qsizetype count() const { return all ? lines.size() : candidates.size(); }
};

struct Stretch {
    std::shared_ptr<const LineSearch> search;
    qsizetype begin = 0, end = 0;
};

// The candidates of the stretch that the search lets through.
QList<int> matchingLines(const Stretch& stretch) {
    const LineSearch& s = *stretch.search;
    QList<int> found;
    for (qsizetype c = stretch.begin; c < stretch.end; ++c) {
        const int i = s.all ? int(c) : s.candidates.at(c);
        if (lineMatches(s.lines.at(i), s.text)) found << i;
    }
    return found;
}

void appendLines(QList<int>& all, const QList<int>& stretch) { all.append(stretch); }

// Searches of more candidates than this are looked through in stretches side by side.
constexpr qsizetype kStretch = 8192;

// The threads that look through the lines: one fewer than the processors, so that the window's
// thread keeps one while they work.
class SearchThreads : public QThreadPool {
public:
    SearchThreads() { setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1)); }
};
Q_GLOBAL_STATIC(SearchThreads, searchThreads)

QList<Stretch> stretchesOf(const std::shared_ptr<const LineSearch>& search) {
    const qsizetype count = search->count();
    const qsizetype size = std::max(kStretch, count / (4 * std::max(1, QThread::idealThreadCount())) + 1);
    QList<Stretch> out;
    for (qsizetype begin = 0; begin < count; begin += size) out.append({search, begin, std::min(begin + size, count)});
    return out;
}

}  // namespace

// A search looked for on the worker threads, and what is shown when its rows are ready.
struct RawLinesModel::Pending {
    QStringList lines;
    bool ble = false;
    QString search;
    Narrowed narrowed;
    QFutureWatcher<QList<int>>* watcher = nullptr;

    ~Pending() {
        // A search that is no longer wanted stops; what it found is never shown.
        QObject::disconnect(watcher, nullptr, nullptr, nullptr);
        watcher->future().cancel();
        watcher->deleteLater();
    }
};

RawLinesModel::RawLinesModel(QObject* parent) : QAbstractTableModel(parent) {}

RawLinesModel::~RawLinesModel() = default;

void RawLinesModel::setLines(const QStringList& lines, const QString& scanType, const QString& search, int cut,
                             Filtering filtering) {
    const bool ble = scanType == QStringLiteral("BLE");
    // Lines are the same when they are the very list shown (or looked through): another list, even
    // with the same texts, is shown anew, without comparing them all on the window's thread.
    const auto sameAs = [&lines](const QStringList& other) { return lines.isSharedWith(other); };
    if (cut != _cut) {
        _cut = cut;
        if (rowCount() > 0) emit dataChanged(index(0, dataColumn()), index(rowCount() - 1, dataColumn()));
    }
    // Being looked for already.
    if (_pending && _pending->ble == ble && _pending->search == search && sameAs(_pending->lines)) return;
    cancelPending();
    const bool sameLines = _filled && sameAs(_lines);
    if (sameLines && ble == _ble && search == _search) return;

    // Back to the longest search shown before that this one extends: its rows hold all of this
    // one's, as a line that contains a text contains every part of it.
    Narrowed narrowed = sameLines ? _narrowed : Narrowed();
    while (!narrowed.isEmpty() && !search.startsWith(narrowed.last().first)) narrowed.removeLast();
    if (search.isEmpty() || (!narrowed.isEmpty() && narrowed.last().first == search)) {
        show(lines, ble, search, std::move(narrowed));
        return;
    }
    auto job = std::make_shared<LineSearch>();
    job->lines = lines;
    job->all = narrowed.isEmpty();
    if (!job->all) job->candidates = narrowed.last().second;
    job->text = search;

    if (filtering == Filtering::now || job->count() < kBackgroundRows) {
        QList<int> rows =
            job->count() <= kStretch
                ? matchingLines({job, 0, job->count()})
                : QtConcurrent::blockingMappedReduced<QList<int>>(searchThreads(), stretchesOf(job), matchingLines,
                                                                  appendLines, QtConcurrent::OrderedReduce);
        narrowed.append({search, std::move(rows)});
        show(lines, ble, search, std::move(narrowed));
        return;
    }
    _pending.reset(new Pending{lines, ble, search, std::move(narrowed), new QFutureWatcher<QList<int>>(this)});
    QFutureWatcher<QList<int>>* watcher = _pending->watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (!_pending || _pending->watcher != watcher) return;
        const std::unique_ptr<Pending> done = std::move(_pending);
        done->narrowed.append({done->search, done->watcher->result()});
        show(done->lines, done->ble, done->search, std::move(done->narrowed));
    });
    watcher->setFuture(QtConcurrent::mappedReduced<QList<int>>(searchThreads(), stretchesOf(job), matchingLines,
                                                               appendLines, QtConcurrent::OrderedReduce));
}

void RawLinesModel::cancelPending() { _pending.reset(); }

void RawLinesModel::show(const QStringList& lines, bool ble, const QString& search, Narrowed narrowed) {
    const bool another = search != _search;
    beginResetModel();
    _filled = true;
    // The list shown before may be the last hold on a scan's lines: a worker lets go of it.
    if (!_lines.isSharedWith(lines)) releaseOnWorker(std::exchange(_lines, lines));
    _ble = ble;
    _search = search;
    _narrowed = std::move(narrowed);
    endResetModel();
    if (another) emit searchShown();
}

int RawLinesModel::lineOf(int row) const { return _narrowed.isEmpty() ? row : _narrowed.last().second.at(row); }

RawLine RawLinesModel::line(int row) const {
    const QString& text = _lines.at(lineOf(row));
    const Fields f = fieldsOf(text);
    return {text.mid(f.idAt, f.idLength), text.mid(f.nAt, f.nLength), text.mid(f.hexAt, f.hexLength)};
}

int RawLinesModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(_narrowed.isEmpty() ? _lines.size() : _narrowed.last().second.size());
}

int RawLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : (_ble ? 3 : 2); }

QVariant RawLinesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    int column = index.column();
    if (!_ble && column >= 1) ++column;  // no RSSI column
    if (role == CellButtonsDelegate::ButtonsRole || role == Qt::AccessibleDescriptionRole) {
        if (column != 2) return {};
        const AppLocalizations& t = AppLocalizations::current();
        const QStringList names{t.editSensorLabel(), t.copyTooltip()};
        if (role == CellButtonsDelegate::ButtonsRole) return names;
        return names.join(QStringLiteral(", "));
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
    const RawLine line = this->line(index.row());
    switch (column) {
    case 0:
        return line.id;
    case 1:
        return QString::number(rawRssi(line));
    case 2:
        return role == Qt::DisplayRole ? rawDataText(line.hex, _cut) : line.hex;
    default:
        return {};
    }
}

QVariant RawLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const AppLocalizations& t = AppLocalizations::current();
    int column = section;
    if (!_ble && column >= 1) ++column;
    switch (column) {
    case 0:
        return _ble ? t.macAddressLabel() : t.pgnLabel();
    case 1:
        return t.rssiColumn();
    case 2:
        return t.dataColumn();
    default:
        return QString();
    }
}

}  // namespace morvel
