import {
  to = quorvel_project.p
  id = "keep"
}
