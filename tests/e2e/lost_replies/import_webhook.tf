import {
  to = quorvel_webhook.lost
  id = "${HOOK}"
}
