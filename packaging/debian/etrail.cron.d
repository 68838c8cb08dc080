# /etc/cron.d/etrail: runs Echotrail (etrail) from cron.
#
# Uncomment the line below to run etrail at 30 minutes past every hour with
# /etc/etrail/etrail.cfg, as the FidoNet user ftn, who owns /var/lib/etrail
# and /var/spool/etrail. Run it as ftn only: a run as root in a directory
# that ftn owns refuses to start (status 11). Instead of cron, the systemd
# timer shipped beside this file does the same:
#   systemctl enable --now etrail.timer
# Enable one of the two, not both. etrail -q prints only errors, which cron
# mails to MAILTO.

SHELL=/bin/sh
PATH=/usr/local/sbin:/usr/local/bin:/sbin:/bin:/usr/sbin:/usr/bin

#30 * * * *	ftn	etrail -q
