import {
  to = quorvel_project.ghost
  id = "no-such-project"
}
