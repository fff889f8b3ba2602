import {
  to = quorvel_team_member.grace
  id = "${GRACE_ID}"
}
