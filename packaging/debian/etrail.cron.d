# /etc/cron.d/etrail: runs Echotrail (etrail) from cron.
#
# Uncomment the line below to run etrail at 30 minutes past every hour with
# /etc/etrail/etrail.cfg. The sixth field is the user it runs as: "ftn" is
# the FidoNet user of Debian's binkd package; use the user your tosser runs
# as. That user must be able to write the configuration's WorkDir and read
# (with KillPkt Yes: delete) the packets of its PktPath, for example:
#   chown ftn: /var/lib/etrail /var/spool/etrail
# etrail -q prints only errors, which cron mails to MAILTO.

SHELL=/bin/sh
PATH=/usr/local/sbin:/usr/local/bin:/sbin:/bin:/usr/sbin:/usr/bin

#30 * * * *	ftn	etrail -q
