// The alerts of one run: the events found once the scan has merged its
// links, told in one netmail once the databases are written.
#ifndef ETRAIL_ALERTS_ALERT_RUN_H
#define ETRAIL_ALERTS_ALERT_RUN_H

#include <memory>
#include <vector>

#include "alerts/alert_event.h"
#include "alerts/alert_settings.h"
#include "alerts/outbox.h"
#include "alerts/told_state.h"
#include "lib/array.h"
#include "lib/date.h"
#include "lib/voice.h"
#include "linkdb/area.h"
#include "linkdb/loops.h"
#include "platform/file_system.h"

class AlertRun {
 public:
  // files: of the told state and the outbox; from: the node the alerts
  // are sent from, the root of areas without their own; today: the day
  // the links are compared on.
  AlertRun(platform::FileSystem &files, const tArray<Area> &areas, NetNode from, kDate today, Voice voice,
           const AlertSettings &settings);

  // Reads the told state (ToldState::kFileName in the current directory)
  // and compares the areas' links and loops with it. A state that cannot
  // be read is said ("Can not read file etrail.alt") and left as it is:
  // nothing is told until it is mended or removed.
  void findEvents(const LoopRecorder *loops);

  // Tells the events found: a message left pending by an earlier run goes
  // out first, then this run's, as one netmail, each event also a line
  // "Alert: ..." in the log. The state names the message as pending before
  // it is delivered and forgets it after, so that a run stopped at any
  // point leaves each event told once or still to tell. False when they
  // could not be told ("Can not write alert to ...: reason" on standard
  // error and in the log); the next run tells them.
  bool tell();

  const std::vector<AlertEvent> &events() const { return events_; }

 private:
  std::unique_ptr<Outbox> outbox() const;
  bool save(const ToldState &state);
  void failed(const std::string &why);

  platform::FileSystem &files_;
  const tArray<Area> &areas_;
  const NetNode from_;
  const kDate today_;
  const Voice voice_;
  AlertSettings settings_;
  bool usable_ = false;
  ToldState told_;  // as the file holds it
  ToldState next_;  // once this run's events are told
  std::vector<AlertEvent> events_;
};

#endif
