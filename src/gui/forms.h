// The four windows of the program and the one working state every handler uses.
#pragma once

#include <QStringList>

#include "core/working_state.h"

namespace kestrup {

class TMainForm;
class TShpForm;
class TBmpForm;
class TSPFix;

// A window made the first time it is used rather than at the start: used as a pointer to it, it
// makes it (hidden) then. Existing() looks without making it.
template <class Form>
class LazyForm {
 public:
  using Maker = Form* (*)();
  explicit constexpr LazyForm(Maker make) : make_(make) {}
  LazyForm(const LazyForm&) = delete;
  LazyForm& operator=(const LazyForm&) = delete;

  Form* get() const {
    if (form_ == nullptr) form_ = make_();
    return form_;
  }
  Form* operator->() const { return get(); }
  Form& operator*() const { return *get(); }
  operator Form*() const { return get(); }
  Form* Existing() const { return form_; }
  // Gives up the window (to be deleted by the caller) without making it; null if never made.
  Form* Release() {
    Form* form = form_;
    form_ = nullptr;
    return form;
  }

 private:
  Maker make_;
  mutable Form* form_ = nullptr;
};

extern TMainForm* MainForm;
extern LazyForm<TShpForm> ShpForm;
extern LazyForm<TBmpForm> BmpForm;
extern LazyForm<TSPFix> SPFix;

// Creates TMainForm (running its FormCreate with `arguments`: 0 the program's full path, then
// an optional palette file and an optional shp file) and shows it; TShpForm, TBmpForm and TSPFix
// are made hidden, in that order of need, the first time they are used. Forms of an earlier call
// are destroyed first and the working state starts afresh, so every call is a new program start.
void CreateForms(const QStringList& arguments);

// Destroys the windows made so far (the working state stays until the next CreateForms).
void DestroyForms();

// Makes the working state ahead of the first CreateForms, which then finds it made: on any thread,
// also before the application object exists.
void PrepareState();

// The working state of the running program.
WorkingState& State();

}  // namespace kestrup
