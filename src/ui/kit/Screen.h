#pragma once
// The base of every screen. A screen builds its widgets once, in its constructor, and writes
// their texts and values in refresh(). refresh() runs when the screen is first shown, at once
// when the language changes, and after the state notifies (requestRefresh(), coalesced to one
// refresh per turn of the event loop). Widgets are never recreated, so focus, selection and
// typed input survive every refresh.

#include "AppLocalizations.h"
#include "AppTheme.h"

#include <QWidget>

namespace morvel {

class LayerHost;
class Navigator;

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);

    // Schedules one refresh on the next turn of the event loop; calls before it runs are merged.
    void requestRefresh();
    // Refreshes at once (and drops a scheduled refresh).
    void refreshNow();
    int refreshCount() const { return refreshes; }

    // Refreshes whenever sender emits signal (any signal; its arguments are ignored).
    template <typename Sender, typename Signal>
    void watch(Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { requestRefresh(); });
    }

    Navigator* navigator() const;
    LayerHost* layers() const;
    static const AppLocalizations& l10n() { return AppLocalizations::current(); }
    static const AppTheme& theme() { return AppTheme::current(); }

signals:
    void refreshed();

protected:
    // Writes the texts and values of the screen's widgets from the catalogue and the state.
    virtual void refresh() = 0;
    void showEvent(QShowEvent* event) override;

private:
    bool pending = false;
    int refreshes = 0;
};

}  // namespace morvel
