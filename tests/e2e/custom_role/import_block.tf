import {
  to = quorvel_custom_role.r
  id = "flag-editor"
}
