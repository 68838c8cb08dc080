/*
 * Carries a run's alerts from comparison to delivery in two calls: findEvents loads the told state
 * and works out the events and the state that follows, then tell stages, records and delivers the
 * message. told_ stands for what the file holds and next_ for what is to be written. In either,
 * pending names a staged message whose delivery has not been recorded yet. The outbox picked by
 * the settings does the staging and delivering.
 */
#include "alerts/alert_run.h"

#include "alerts/alert_message.h"
#include "alerts/event_finder.h"
#include "alerts/hudson_outbox.h"
#include "alerts/netmail_outbox.h"

AlertRun::AlertRun(platform::FileSystem &files, const tArray<Area> &areas, NetNode from, kDate today, Voice voice,
                   const AlertSettings &settings)
    : files_(files), areas_(areas), from_(from), today_(today), voice_(voice), settings_(settings) {}

void AlertRun::findEvents(const LoopRecorder *loops) {
  ToldState::Load loaded = told_.load(files_, ToldState::kFileName);
  if (loaded == ToldState::Load::kUnreadable) {
    voice_.complain(true, "Can not read file %s\n", ToldState::kFileName);
    return;
  }
  // Stays false after an unreadable state, so that tell returns at once and does not overwrite the
  // file.
  usable_ = true;
  next_ = told_;
  // An earlier run's message is delivered from told_; next_ is to name only this run's own.
  next_.pending.clear();
  events_ = ::findEvents(areas_, from_, loops, today_.dayNumber, settings_.days, next_);
}

std::unique_ptr<Outbox> AlertRun::outbox() const {
  if (settings_.place == AlertSettings::Place::kHudson)
    return std::unique_ptr<Outbox>(new HudsonOutbox(files_, settings_.directory, settings_.board));
  return std::unique_ptr<Outbox>(new NetmailOutbox(files_, settings_.directory));
}

bool AlertRun::save(const ToldState &state) {
  if (state.save(files_, ToldState::kFileName)) return true;
  failed(std::string("can not write file ") + ToldState::kFileName);
  return false;
}

void AlertRun::failed(const std::string &why) {
  voice_.complain(true, "Can not write alert to %s: %s\n", settings_.directory.c_str(), why.c_str());
}

bool AlertRun::tell() {
  if (!usable_) return false;
  std::unique_ptr<Outbox> box = outbox();
  std::string why;
  bool delivered = false;
  if (!told_.pending.empty()) {
    // Its events are already in the state as told.
    if (!box->deliver(told_.pending, why)) {
      failed(why);
      return false;
    }
    told_.pending.clear();
    delivered = true;
  }
  // With no events the file is rewritten only if the state differs, or if it still names the
  // message just delivered.
  if (events_.empty()) return (!delivered && next_.text() == told_.text()) || save(next_);

  Addr node;
  node.set(static_cast<unsigned long>(settings_.zone ? settings_.zone : kAlertDefaultZone),
           static_cast<unsigned long>(from_.net),
           static_cast<unsigned long>(from_.node));
  Addr dest(node);
  if (settings_.toAddressGiven) dest.set(settings_.toZone, settings_.toNet, settings_.toNode, settings_.toPoint);
  std::string pending;
  if (!box->stage(alertMessage(events_, settings_.to, node, dest), pending, why)) {
    failed(why);
    return false;
  }
  // Saved before delivery: if the run stops in between, the next one finds the name here and
  // delivers the message, while its events already count as told.
  next_.pending = pending;
  if (!save(next_)) {
    box->discard(pending);
    return false;
  }
  if (!box->deliver(pending, why)) {
    failed(why);
    return false;
  }
  if (voice_.log())
    for (const AlertEvent &event : events_) voice_.log()->put("Alert: %s\n", event.line().c_str());
  next_.pending.clear();
  // Failing here costs nothing: the next run finds the message delivered.
  next_.save(files_, ToldState::kFileName);
  return true;
}
